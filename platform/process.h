// Process matters: start-up, the command line, console interrupts, the
// failure line and the exit status.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class Console;
class Failure;

// Sets up the process before anything else runs: the locale's encoding,
// ignoring SIGPIPE and SIGXFSZ (a broken pipe or a file size limit shows as
// a write error), and the console interrupt handler with its backstop, which
// ends the process with status 252 when the run has not ended by itself
// about a second after an interrupt.
void startProcess();

// The program's name as invoked, without its directory part.
std::string programName(int argc, char** argv);

// The first command-line argument after the program's name, decoded from the
// platform's default encoding, or nothing when there is none. The arguments
// after it are never looked at. An undecodable first argument throws a
// Failure.
std::optional<std::string> firstArgument(int argc, char** argv);

// True once a console interrupt (Ctrl-C) has arrived.
bool interruptRequested();

// Throws a Failure of kind kInterrupted once a console interrupt has arrived.
void throwIfInterrupted();

// Ends the run for `failure`: flushes standard output (ignoring errors),
// writes the failure line when the failure calls for one, and returns the
// exit status: 1 for an error, 252 for an interrupt, 0 for a broken pipe.
// Once a console interrupt has arrived, every failure ends the run as an
// interrupt: a call that the interrupt cut short fails in its own words.
int endRunWithFailure(const std::string& program, const Failure& failure, Console& out);

// Ends a complete run: flushes standard output, ignoring a failure of that
// last flush, and returns the exit status (0, or 252 if interrupted by now).
int endRun(Console& out);

// `invoked` without everything up to its last slash or backslash.
std::string withoutDirectory(std::string invoked);

// `text` with each C0 control character (U+0000 to U+001F) and DEL written
// as "\x" and two lower-case hex digits, so that a failure text from outside
// input stays one line and cannot steer the terminal.
std::string withControlsEscaped(std::string_view text);

// Supplied by each platform: writes `text`, which holds no control
// character, and a line break to standard error in the platform's encoding,
// with a stand-in for each character it cannot show; errors are ignored,
// since nothing is left to report them to.
void writeFailureLine(const std::string& text);
