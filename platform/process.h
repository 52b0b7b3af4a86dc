// Process matters: start-up, the command line, console interrupts, the
// failure line and the exit status.
#pragma once

#include <string>
#include <vector>

class Console;
class Failure;

// Sets up the process before anything else runs: the locale's encoding,
// ignoring SIGPIPE (a broken pipe shows as a write error), and the console
// interrupt handler.
void startProcess();

// The program's name as invoked, without its directory part.
std::string programName(int argc, char** argv);

// The command-line arguments after the program's name, decoded from the
// platform's default encoding. An undecodable argument throws a Failure.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// True once a console interrupt (Ctrl-C) has arrived.
bool interruptRequested();

// Throws a Failure of kind kInterrupted once a console interrupt has arrived.
void throwIfInterrupted();

// Ends the run for `failure`: flushes standard output (ignoring errors),
// writes the failure line when the failure calls for one, and returns the
// exit status: 1 for an error, 252 for an interrupt, 0 for a broken pipe.
int endRunWithFailure(const std::string& program, const Failure& failure, Console& out);

// Ends a complete run: flushes standard output, ignoring a failure of that
// last flush, and returns the exit status (0, or 252 if interrupted by now).
int endRun(Console& out);

// `invoked` without everything up to its last slash or backslash.
std::string withoutDirectory(std::string invoked);

// Supplied by each platform: writes `text` and a line break to standard error in the platform's
// encoding, with a stand-in for each character it cannot show; errors are
// ignored, since nothing is left to report them to.
void writeFailureLine(const std::string& text);
