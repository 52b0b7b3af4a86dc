#include "tool/friend_request.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "generated/settings.h"

TEST(FriendDataUrl, QueryValueIsTheUtf8NamePercentEncoded) {
  const std::string base = "https://h.example/misc/fdata.bml?user=";
  struct Case {
    const char* label;
    std::string name, query;
  } cases[] = {
      {"letters digits _ -", "Alice_01-x", "Alice_01-x"},
      {"unreserved . ~", "a.b~c", "a.b~c"},
      {"reserved characters", "&=#+%?/; ", "%26%3D%23%2B%25%3F%2F%3B%20"},
      {"empty name", "", ""},
      {"trailing CR", "bob\r", "bob%0D"},
      {"the character 233", "\xC3\xA9", "%C3%A9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(friendDataUrl(c.name, "h.example"), base + c.query) << c.label;
  }
}

TEST(RequestFriendData, BodyIsTakenOneCharacterPerByte) {
  FakeConnectionManager manager;
  std::string url = friendDataUrl("bob", kServiceHost);
  manager.bodies[url] = std::string("\x00\x7F\x80\xFF", 4);
  EXPECT_EQ(requestFriendData("bob", manager), std::string("\x00\x7F\xC2\x80\xC3\xBF", 6));
  EXPECT_EQ(manager.requests, std::vector<std::string>{url});
}
