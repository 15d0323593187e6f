// vektrainer-run: the trainer without a window, for scripts and checks of exercises.
#include <iostream>

#include "runner/runner.h"

int main(int argc, char** argv)
{
    // The serial line may read standard input byte by byte; without the tie to C's streams that is cheap.
    std::ios::sync_with_stdio(false);
    return RunnerMain(argc, argv, std::cin, std::cout, std::cerr);
}
