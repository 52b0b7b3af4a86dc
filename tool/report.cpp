/*
 * Builds the two-column HTML fragment in one string and hands it over in a single write. The
 * renderer reserves an estimated size, then appends fixed pieces and entries in the order given,
 * without sorting. Single entries and whole reports share one appending helper, so their text
 * cannot differ.
 */
#include "tool/report.h"

#include <charconv>

#include "platform/file_system.h"

namespace {

constexpr std::string_view kHead =
    "<table border=0 width=100%><tr><td valign=\"top\"><h3>Quorlings</h3>"
    "<i>who read your friends</i><p>";
constexpr std::string_view kMiddleCell =
    "</td><td valign=\"top\"><h3>Influencers</h3> <i>who your friends read</i><p>";
constexpr std::string_view kClosingTags = "</td></tr></table>";

constexpr std::string_view kLinkOpening = " <a href=\"https://";
constexpr std::string_view kLinkClosing = "</a> ";
constexpr std::string_view kEnding = "<br>\n";
constexpr std::string_view kStar = "*";

// Appends `name` with the four HTML special characters as named references.
void appendEscaped(std::string& out, std::string_view name) {
  // Each round copies the run before the next special character, adds its replacement and drops
  // both from the view. For a&b, the first round appends a and the reference for &; the second
  // appends b and returns.
  for (;;) {
    const std::size_t special = name.find_first_of("&<>\"");
    out.append(name.substr(0, special));
    if (special == std::string_view::npos) return;
    switch (name[special]) {
      case '&':
        out.append("&amp;");
        break;
      case '<':
        out.append("&lt;");
        break;
      case '>':
        out.append("&gt;");
        break;
      // Only the double quote gets here; it must be escaped because the name also stands inside
      // the quoted href.
      default:
        out.append("&quot;");
        break;
    }
    name.remove_prefix(special + 1);
  }
}

void appendEntry(std::string& out, bool isRightColumn, std::string_view name, Count count,
                 bool isFriend, std::string_view journalDomain) {
  // Friends are dropped here, not in the ranking, so the left column can show fewer entries than
  // it has rows.
  if (!isRightColumn && isFriend) return;
  // A 64-bit count takes at most 20 characters, sign included, so the conversion cannot run out of
  // room.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
  out.append(digits, end);
  out.append(kLinkOpening);
  appendEscaped(out, name);
  out.append(".");
  out.append(journalDomain);
  out.append("\">");
  appendEscaped(out, name);
  out.append(kLinkClosing);
  if (isRightColumn && isFriend) out.append(kStar);
  out.append(kEnding);
}

// The size of the entries of `names` when no character needs escaping.
std::size_t plainSize(const std::vector<RankedName>& names, std::string_view journalDomain) {
  // The 20 covers the longest count, the 3 the dot before the domain and the two characters after
  // it.
  constexpr std::size_t kFixed =
      20 + kLinkOpening.size() + 3 + kLinkClosing.size() + kStar.size() + kEnding.size();
  std::size_t size = 0;
  // The name appears twice in an entry. Skipped friends and absent stars are counted too; if
  // escaping exceeds the estimate, the string just reallocates.
  for (const RankedName& r : names) size += kFixed + journalDomain.size() + 2 * r.name.size();
  return size;
}

}  // namespace

std::string formatEntry(bool isRightColumn, std::string_view name, Count count, bool isFriend,
                        std::string_view journalDomain) {
  std::string entry;
  appendEntry(entry, isRightColumn, name, count, isFriend, journalDomain);
  return entry;
}

std::string renderReport(const std::vector<RankedName>& readersOfFriends,
                         const std::vector<RankedName>& readByFriends,
                         std::string_view journalDomain) {
  std::string document;
  document.reserve(kHead.size() + kMiddleCell.size() + kClosingTags.size() +
                   plainSize(readersOfFriends, journalDomain) +
                   plainSize(readByFriends, journalDomain));
  document.append(kHead);
  for (const RankedName& r : readersOfFriends)
    appendEntry(document, false, r.name, r.count, r.isFriend, journalDomain);
  document.append(kMiddleCell);
  for (const RankedName& r : readByFriends)
    appendEntry(document, true, r.name, r.count, r.isFriend, journalDomain);
  document.append(kClosingTags);
  return document;
}

void writeReport(const std::vector<RankedName>& readersOfFriends,
                 const std::vector<RankedName>& readByFriends, FileSystem& files) {
  files.writeText(kReportFileName, renderReport(readersOfFriends, readByFriends));
}
