// Measures the release program beside fzf and dialog, each under a pseudo-terminal of its own at
// 80x24: start-up to the first frame, keystroke latency, idle cost, large pastes, peak memory and
// a resize storm. Prints one table of medians with our figure divided by theirs, and beside each
// of our figures a goal worked out from the design (the repaint period, memory budgets) and from
// floors measured in the same run (a minimal program's start and echo, dd reading a paste), so
// that a goal not met is a regression of the program rather than a slow or busy machine. Owns the
// child processes it starts and nothing else; it never touches its own terminal.
//
// Usage: measure_programs path/to/searchbox [--runs N] [--quick] [--only SECTION]
//        [--programs A,B]
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "measure/programs.h"
#include "measure/sections.h"
#include "measure/table.h"

namespace searchbox::measure {

void progress(const std::string& what) {
    std::fprintf(stderr, "measuring: %s\n", what.c_str());
}

}  // namespace searchbox::measure

int main(int argc, char** argv) {
    using namespace searchbox::measure;
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s path/to/searchbox [--runs N] [--quick] [--only "
                     "start|keys|idle|paste|resize] [--programs name,name]\n",
                     argv[0]);
        return 2;
    }
    const std::string binary = argv[1];
    Plan plan;
    std::string only;    // one section of the table
    std::string chosen;  // a comma-separated list of program names
    for (int i = 2; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            plan.runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--quick")
            plan.quick = true;
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (a == "--programs" && i + 1 < argc)
            chosen = argv[++i];
    }
    auto wanted = [&only](std::string_view section) { return only.empty() || only == section; };
    signal(SIGPIPE, SIG_IGN);

    for (Program p : {searchboxProgram(binary), fzf(), dialog()})
        if (chosen.empty() || ("," + chosen + ",").find("," + p.name + ",") != std::string::npos)
            plan.programs.push_back(std::move(p));
    if (plan.programs.empty()) return 2;
    std::vector<std::string> names;
    for (const Program& p : plan.programs) names.push_back(p.name);
    plan.floorProgram = firstByte();
    plan.startRuns = plan.quick ? 5 : 20;
    plan.keys = plan.quick ? 40 : 200;
    // The final paint of a storm falls anywhere on the repaint grid: more runs steady the median.
    plan.resizeRuns = std::max(plan.runs, plan.quick ? 1 : 5);
    plan.idleStretch = plan.quick ? milliseconds(3000) : milliseconds(10000);

    // The rows in the table's order; the keystroke session's peak memory goes beside the other
    // memory figures, after the pastes.
    std::vector<Row> table;
    auto add = [&table](const std::vector<Row>& rows) {
        table.insert(table.end(), rows.begin(), rows.end());
    };
    if (wanted("start")) add(startUpRows(plan));
    std::optional<Row> sessionPeak;
    if (wanted("keys")) {
        KeystrokeRows keys = keystrokeRows(plan);
        add(keys.rows);
        sessionPeak = keys.sessionPeak;
    }
    if (wanted("idle")) add(idleRows(plan));
    if (wanted("paste")) add(pasteRows(plan));
    if (sessionPeak) table.push_back(*sessionPeak);
    if (wanted("resize")) add(resizeStormRows(plan));

    std::printf(
        "\nMedians over repeated runs at 80x24 (start-up: %d runs; keys: %d in one session; "
        "idle: %lld s; pastes: %d runs, the largest once; resize storm: %d runs).\n\n",
        plan.startRuns, plan.keys, static_cast<long long>(plan.idleStretch.count() / 1000),
        plan.runs, plan.resizeRuns);
    printTable(table, names);
    std::printf(
        "\nNotes:\n"
        "- Each program runs under its own pseudo-terminal (openpty, a session of its own, every "
        "signal at its default) with TERM=xterm-256color; the "
        "background query (OSC 11 ; ? ST, CSI 6 n) is answered as soon as it arrives. Times run "
        "from the write to the read that shows the change; start-up runs from the child's clock "
        "read just before its execve (the program found along PATH beforehand).\n"
        "- searchbox: first frame = the box's top-left corner \"\u250f\" painted; a key is shown "
        "when a paint holds \"> \" and the character, backspace and Ctrl+U when it holds \"> "
        "Search\" again; the final size when row 1 holds the corner at the centred column.\n"
        "- fzf: runs as `fzf` with standard input from /dev/null (an empty list; it opens "
        "/dev/tty for the keys). First frame = its prompt \"> \" painted; a key is shown when the "
        "prompt line is redrawn with it (\"> a\"), an emptied query when \"> \" is redrawn "
        "alone; the final size when its counter's rule \"0/0 \u2500\u2500...\" reaches the new "
        "width. It has no cursor blink of its own (the terminal blinks its cursor).\n"
        "- dialog: `dialog --inputbox text 8 40`. First frame = the box with its \"<Cancel>\" "
        "button painted; a character is shown when it is echoed, backspace when \"\\b \\b\" is "
        "written, Ctrl+U when the field is erased (CSI n X); the final size when the box is "
        "drawn at its new centred place. It has no bracketed paste: ESC [ 200 ~ is an unknown "
        "key whose ESC cancels the box, so bracketed rows are n/a. Its field takes 2048 "
        "characters and rings the bell for each one more.\n"
        "- Pastes follow one typed \"z\" (so that the emptied line is a change on the screen); "
        "they are printable text without line breaks, written whole (reading the output "
        "meanwhile), then Ctrl+U; the added memory per byte is (VmHWM after - VmHWM before) / "
        "pasted bytes. A program whose smaller paste timed out is not given a larger one. The dd "
        "row is the floor "
        "that reads of 256 bytes set: the same 8 MiB written to `dd bs=256` in raw mode.\n"
        "- Idle: 10 s (3 s with --quick) after 2 s of settling, with the cursor blinking; wake-ups "
        "are "
        "voluntary + involuntary context switches summed over /proc/<pid>/task/*/status; CPU "
        "from /proc/<pid>/stat (clock ticks of 10 ms, so small figures read as 0 or 1 tick) "
        "and from /proc/<pid>/task/*/schedstat (nanoseconds).\n"
        "- Resize storm: TIOCSWINSZ on the master and SIGWINCH to the process group, alternating "
        "90x28 and 80x24 and ending on 100x30.\n"
        "- Goals (searchbox's figures only) come from the design or from a floor measured in "
        "this run, so that NO means a regression and not a slow machine: start-up <= one "
        "repaint period (the first frame waits for the first tick of the 60 Hz grid) + the "
        "minimal program's exec to its first byte + 1 ms; keystrokes <= half a period + "
        "period/sqrt(keys) (median: the wait for the next tick and the spread of its median) + "
        "the minimal program's echo median + 1 ms, and <= one period + the echo's 99th "
        "percentile + 2 ms (99th percentile: two thread wake-ups more than the echo's); 8 MiB "
        "absorbed <= 1.1 x the dd floor + one period (the key after the paste waits for the "
        "next tick, as a keystroke does); memory, idle and "
        "per-byte figures within the design's budgets. The minimal program (bench/first_byte) "
        "uses the C library alone: it writes one byte at once, then echoes each key in raw "
        "mode.\n"
        "- ours/theirs below 1 means searchbox is better (every figure is lower-is-better).\n");
    return 0;
}
