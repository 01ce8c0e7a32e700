#include "platform/url_host.h"

#include <gtest/gtest.h>

namespace velmora::platform {
namespace {

TEST(UrlHost, IsTheHostOfAnAbsoluteUrl) {
  constexpr struct {
    std::string_view url;
    std::string_view host;  // empty: a failure
  } CASES[] = {
      {"http://www.example.com/dir/page.html", "www.example.com"},
      {"http://www.example.com", "www.example.com"},
      {"HTTPS://WWW.Example.COM/", "WWW.Example.COM"},
      {"x-a+b.c1://host", "host"},
      {"http://host:8080/", "host"},
      {"http://host:", "host"},
      {"http://user@host/", "host"},
      {"http://user:secret@host:80/", "host"},
      {"http://a@b@host/", "host"},
      {"http://host?query@other", "host"},
      {"http://host#part@other", "host"},
      {"http://host/path@other:1", "host"},
      {"http://host\\@other/", "host"},
      {"http://[2001:db8::1]/", "[2001:db8::1]"},
      {"http://user@[::1]:8080/", "[::1]"},
      {"http://host/http://other/", "host"},

      {"", ""},
      {"page.html", ""},
      {"/dir/page.html", ""},
      {"//host/", ""},
      {"dir/http://host/", ""},
      {"http:/host/", ""},
      {"http:host", ""},
      {"http:", ""},
      {"://host/", ""},
      {"1http://host/", ""},
      {" http://host/", ""},
      {"http://", ""},
      {"http:///path", ""},
      {"http://:80/", ""},
      {"http://user@/", ""},
      {"http://user@:80/", ""},
      {"http://[::1/", ""},
      {"mailto:user@host", ""},
  };
  for (const auto &[url, host] : CASES) EXPECT_EQ(UrlHost(url).value_or(""), host) << url;
}

}  // namespace
}  // namespace velmora::platform
