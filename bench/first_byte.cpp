// The floor that start-up and keystroke latency are held against: a minimal program under the
// same pseudo-terminal. It writes one byte at once (its exec to that byte is the least any
// program's start can take), then puts its terminal in raw mode and echoes every byte it reads
// (a key shown as fast as a program can show it). Linked with the C library alone.
// Run by measure_programs; usage: first_byte
#include <termios.h>
#include <unistd.h>

int main() {
    if (write(STDOUT_FILENO, "$", 1) != 1) return 1;
    termios attributes{};
    if (tcgetattr(STDIN_FILENO, &attributes) == 0) {
        cfmakeraw(&attributes);
        tcsetattr(STDIN_FILENO, TCSANOW, &attributes);
    }
    char buffer[256];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) return 0;
        if (write(STDOUT_FILENO, buffer, static_cast<size_t>(n)) != n) return 1;
    }
}
