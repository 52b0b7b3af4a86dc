// The friend-data request: one user's document from the journal service's
// friend-data endpoint over HTTPS.
#pragma once

#include <string>
#include <string_view>

#include "tool/friend_data.h"

// The endpoint URL for `userName` on `host`, the name percent-encoded as
// UTF-8 with only ASCII letters, digits, "-", ".", "_" and "~" left as they are.
std::string friendDataUrl(std::string_view userName, std::string_view host);

// Fetches the user's document with `manager` and returns the body of the
// final response, whatever its status, one character per byte.
FriendData requestFriendData(const std::string& userName, ConnectionManager& manager);
