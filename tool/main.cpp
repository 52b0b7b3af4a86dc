// The run sequence of quorlings: the command line, the connection manager,
// the user's friends, the two counting passes, the report, the end message.
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/https.h"
#include "platform/process.h"
#include "tool/counting_pass.h"
#include "tool/friend_data.h"
#include "tool/report.h"

int main(int argc, char** argv) {
  startProcess();
  const std::string program = programName(argc, argv);
  // Declared outside the try block, like the program name, because both handlers still need them
  // after the block's own objects have been destroyed.
  std::unique_ptr<Console> out = makeStandardOutput();
  try {
    std::vector<std::string> arguments = commandLineArguments(argc, argv);
    if (arguments.empty()) {
      out->write("usage: quorlings username\n");
      return endRun(*out);
    }
    // Only the first argument is used. The reference points into `arguments`, so that vector must
    // stay unchanged while the name is in use.
    const std::string& userName = arguments[0];
    std::unique_ptr<ConnectionManager> manager = createConnectionManager();
    std::unique_ptr<FileSystem> files = makeRealFileSystem();

    std::vector<std::string> friends = fetchMarkedNames(userName, '>', *manager, *files);
    std::vector<RankedName> readersOfFriends =
        countOverFriends(friends, *manager, '<', *files, *out);
    std::vector<RankedName> readByFriends = countOverFriends(friends, *manager, '>', *files, *out);
    // An exception from either pass skips this call and the end message.
    writeReport(readersOfFriends, readByFriends, *files);

    out->write("\ndone!\n");
    out->write("\n");
    return endRun(*out);
  } catch (const Failure& failure) {
    return endRunWithFailure(program, failure, *out);
  } catch (const std::exception& error) {
    // Wrapping the message in a Failure lets other standard exceptions end the run through the
    // same function as the handler above.
    return endRunWithFailure(program, Failure(error.what()), *out);
  }
}
