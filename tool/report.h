// The report: the two ranked columns as an HTML fragment, and its file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "generated/settings.h"
#include "tool/ranking.h"

class FileSystem;

// The file every complete run writes, in the current directory.
inline constexpr char kReportFileName[] = "quorlings.html";

// The text of one entry of either column: empty for one of the user's
// friends in the left column; a star after the link for one in the right.
std::string formatEntry(bool isRightColumn, std::string_view name, Count count, bool isFriend,
                        std::string_view journalDomain = kJournalDomain);

// The whole document: readersOfFriends in the left column, readByFriends in
// the right one. No line break follows the closing tags.
std::string renderReport(const std::vector<RankedName>& readersOfFriends,
                         const std::vector<RankedName>& readByFriends,
                         std::string_view journalDomain = kJournalDomain);

// Creates or truncates the report file and writes the document to it.
void writeReport(const std::vector<RankedName>& readersOfFriends,
                 const std::vector<RankedName>& readByFriends, FileSystem& files);
