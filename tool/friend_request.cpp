/*
 * Builds the user's request URL, fetches it through the given manager and widens the Latin-1 body
 * to UTF-8 for the rest of the program.
 */
#include "tool/friend_request.h"

#include "generated/settings.h"
#include "platform/https.h"
#include "tool/text.h"

std::string friendDataUrl(std::string_view userName, std::string_view host) {
  std::string url = "https://";
  url += host;
  url += "/misc/fdata.bml?user=";
  url += percentEncode(userName, "-._~");
  return url;
}

FriendData requestFriendData(const std::string& userName, ConnectionManager& manager) {
  return latin1ToUtf8(manager.get(friendDataUrl(userName, kServiceHost)));
}
