// The run sequence of quorlings: the command line, the connection manager,
// the user's friends, the two counting passes, the report, the end message.
#include <memory>
#include <new>
#include <optional>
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
  std::unique_ptr<Console> out = makeStandardOutput();
  // What the run is doing, to name in a failure whose text does not say
  // (running out of memory).
  std::string stage = "command line";
  try {
    std::optional<std::string> userName = firstArgument(argc, argv);
    if (!userName) {
      out->write("usage: quorlings username\n");
      return endRun(*out);
    }
    stage = "connection manager";
    std::unique_ptr<ConnectionManager> manager = createConnectionManager();
    std::unique_ptr<FileSystem> files = makeRealFileSystem();

    stage = "friends of " + *userName;
    std::vector<std::string> friends = fetchMarkedNames(*userName, '>', *manager, *files);
    stage = "first counting pass";
    std::vector<RankedName> readersOfFriends =
        countOverFriends(friends, *manager, '<', *files, *out);
    stage = "second counting pass";
    std::vector<RankedName> readByFriends = countOverFriends(friends, *manager, '>', *files, *out);
    stage = "report";
    writeReport(readersOfFriends, readByFriends, *files);

    stage = "end message";
    out->write("\ndone!\n");
    out->write("\n");
    return endRun(*out);
  } catch (const Failure& failure) {
    return endRunWithFailure(program, failure, *out);
  } catch (const std::bad_alloc&) {
    return endRunWithFailure(program, Failure(stage + ": out of memory"), *out);
  } catch (const std::exception& error) {
    return endRunWithFailure(program, Failure(stage + ": " + error.what()), *out);
  }
}
