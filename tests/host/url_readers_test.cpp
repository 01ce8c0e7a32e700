// Three readers find the host of a URL: the hosts' own, which decides about policy, the plug-in's,
// which reads a BASE, and the ad matcher's. Where they differ, the table says so.
#include <gtest/gtest.h>
#include <string>
#include <string_view>

#include "adblock/matcher/url.h"
#include "host/web/url.h"
#include "platform/url_host.h"

namespace velmora {
namespace {

struct UrlCase {
  std::string_view url;
  std::string_view host;
  /// Empty where it is the same.
  std::string_view plugin{};
  std::string_view matcher{};
};
/// No host is found.
constexpr std::string_view NONE = "-";

constexpr UrlCase CASES[] = {
    {"http://www.example.com/a/b.html", "www.example.com"},
    {"http://www.example.com", "www.example.com"},
    {"https://Example.COM:8080?q", "example.com", "Example.COM"},
    {"http://a..b/", "a..b"},
    {"http://.example/", ".example"},
    {"http://-a.example-/", "-a.example-"},
    {"http://example.com./", "example.com.", {}, "example.com"},
    {"http://1.2.3.d4/", "1.2.3.d4"},
    {"http://user:pass@example.com#x", "example.com"},
    {"http://example.com/a@b:c", "example.com"},
    {"http://example.com?u=http://bank.example/", "example.com"},
    {"http://example.com#@bank.example/", "example.com"},
    {"http://[2001:db8::1]:80/", "[2001:db8::1]"},
    // A backslash ends the host.
    {"http://evil.example\\@bank.example/", "evil.example"},
    {"http://evil.example\\.bank.example/", "evil.example"},
    // No scheme, no host: an address within an address is none.
    {"www.evil.example/?u=http://bank.example/", NONE},
    {"evil.example:http://bank.example/", NONE},
    {"javascript:http://bank.example/", NONE},
    {"page.html", NONE},
    {"//bank.example/", NONE},
    {"http://", NONE},
    {"", NONE},
    // What only the strict reader refuses, or reads as an address.
    {"http://user@with@example.com:1/", NONE, "example.com", "example.com"},
    {"http://example.com:99999/", NONE, "example.com", "example.com"},
    {"http://exa mple.com/", NONE, "exa mple.com", "exa"},
    {"http://0x7f.1/", "127.0.0.1", "0x7f.1", "0x7f.1"},
    {"http://%62ank.example/", "bank.example", "%62ank.example", "%62ank.example"},
    {"http://b\u00FCcher.example/", NONE, "b\u00FCcher.example", "b\u00FCcher.example"},
    {"http://[2001:db8::1", NONE},
    {"HTTPS://user:secret@host:80/", "host"},
    {"http://host/http://other/", "host"},
    {"dir/http://host/", NONE},
    {"http:/host/", "host", NONE, NONE},
    {"http:host", NONE},
    {"://host/", NONE},
    {"1http://host/", "host", NONE},
    {"http:///path", "path", NONE, NONE},
    {"http://:80/", NONE},
    {"http://user@:80/", NONE},
    {"mailto:user@host", NONE},
    {"x-a+b.c1://host", "host"},
};

std::string Shown(std::string_view host) {
  return std::string(host.empty() ? NONE : host);
}

TEST(UrlReaders, TheQuickReaderFindsWhatTheLibraryFinds) {
  for (const UrlCase &c : CASES) {
    if (!c.url.starts_with("http")) continue;
    // A scheme in capitals is none of those that are read quickly.
    const std::string slow = "HTTP" + std::string(c.url.substr(4));
    EXPECT_EQ(host::HostOfUrl(c.url), host::HostOfUrl(slow)) << c.url;
  }
}

TEST(UrlReaders, FindTheSameHostExceptWhereTheTableSaysSo) {
  for (const UrlCase &c : CASES) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(Shown(host::HostOfUrl(c.url)), c.host);
    EXPECT_EQ(Shown(platform::UrlHost(c.url).value_or("")), c.plugin.empty() ? c.host : c.plugin);
    EXPECT_EQ(Shown(adblock::Url(c.url).Host()), c.matcher.empty() ? c.host : c.matcher);
  }
}

}  // namespace
}  // namespace velmora
