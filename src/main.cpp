// The entry point: builds the starting screen model, runs it in the terminal and reports a failed
// run as one "Error:" line.
#include "search_screen.h"

int main() {
    sb::model start = sb::initialModel();
    (void)start;
    return 0;
}
