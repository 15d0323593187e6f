// vektrainer-run: the trainer without a window, for scripts and checks of exercises.
#include <csignal>
#include <iostream>

#include "runner/runner.h"

int main(int argc, char** argv)
{
    // The serial line may read standard input byte by byte; without the tie to C's streams that is cheap.
    std::ios::sync_with_stdio(false);
    // A write past the file size limit fails with EFBIG, which the run reports, instead of ending the
    // program without a word; so does a write to a pipe whose reader has gone.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    return RunnerMain(argc, argv, std::cin, std::cout, std::cerr);
}
