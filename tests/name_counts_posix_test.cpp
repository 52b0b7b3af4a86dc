// A console interrupt ends the counting of a list of names. An interrupt
// stays for the rest of its process, so the test runs in a child process (a
// death test), where SIGINT reaches the tool's own handler.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "platform/failure.h"
#include "platform/process.h"
#include "tool/name_counts.h"

TEST(NameCountsDeathTest, InterruptEndsTheCountingOfAList) {
  const std::vector<std::string> names(10000, "bob");
  EXPECT_EXIT(
      {
        startProcess();
        NameCounts counts;
        countNames(counts, names);
        std::raise(SIGINT);
        try {
          countNames(counts, names);
        } catch (const Failure& failure) {
          // The names counted before the interrupt stay, and no more.
          const bool stopped = failure.kind() == Failure::Kind::kInterrupted &&
                               counts.entries().at(0).second == 10000;
          std::exit(stopped ? 0 : 1);
        }
        std::exit(2);
      },
      ::testing::ExitedWithCode(0), "");
}
