// Decoding of routing-socket replies, including replies that are cut short
// or carry lengths that do not fit: they must never be read past their end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cstring>
#include <vector>

#include "platform/linux/rtnl.h"

namespace {

using platform::rtnl::Bytes;

// Builds one message: header, fixed part, attributes.
class Message {
 public:
  // Starts with NLMSG_HDRLEN zero bytes for the header, which Bytes() fills in once the total
  // length is known. The fixed part, such as an ifinfomsg, is appended after it, padded to netlink
  // alignment.
  template <class Fixed>
  Message(std::uint16_t type, const Fixed& fixed, std::uint32_t seq = 1) {
    bytes_.resize(NLMSG_HDRLEN);
    Append(&fixed, sizeof fixed);
    type_ = type;
    seq_ = seq;
  }
  // Writes an rtattr whose length is RTA_LENGTH(size), meaning header plus payload without
  // padding, then the payload. For example, "eth0" with its zero is 5 bytes, so rta_len is 9 and
  // Append pads the attribute to 12 bytes.
  Message& Attr(std::uint16_t type, const void* data, std::size_t size) {
    rtattr attr{static_cast<unsigned short>(RTA_LENGTH(size)), type};
    Append(&attr, sizeof attr);
    Append(data, size);
    return *this;
  }
  // The terminating zero is counted as part of the payload.
  Message& Text(std::uint16_t type, const char* text) { return Attr(type, text, std::strlen(text) + 1); }
  template <class T>
  Message& Value(std::uint16_t type, const T& value) {
    // The payload is the value's raw bytes in host byte order, sizeof(T) long.
    return Attr(type, &value, sizeof value);
  }
  // Works on a copy, so it can be called more than once. It stamps the header with nlmsg_len equal
  // to the whole padded size, the stored type and sequence, and zero flags and port id.
  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> out = bytes_;
    nlmsghdr header{static_cast<std::uint32_t>(out.size()), type_, 0, seq_, 0};
    std::memcpy(out.data(), &header, sizeof header);
    return out;
  }

 private:
  // After each piece, the buffer is padded with zeros to a multiple of NLMSG_ALIGN. This makes the
  // next attribute start aligned, as the decoder's attribute walk expects.
  void Append(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
    bytes_.resize(NLMSG_ALIGN(bytes_.size()), 0);
  }
  // Holds the header placeholder followed by the body. type_ and seq_ only reach the bytes when
  // Bytes() writes the header.
  std::vector<std::uint8_t> bytes_;
  std::uint16_t type_ = 0;
  std::uint32_t seq_ = 0;
};

// Defaults to an interface that is up; the type is always ethernet.
ifinfomsg LinkHeader(int index, unsigned flags = IFF_UP) {
  ifinfomsg info{};
  info.ifi_index = index;
  info.ifi_type = ARPHRD_ETHER;
  info.ifi_flags = flags;
  return info;
}

// Only the receive and transmit byte counters are set and the rest is zero, so a test can tell
// which stats block the decoder used from the values alone.
rtnl_link_stats64 Stats64(std::uint64_t rx, std::uint64_t tx) {
  rtnl_link_stats64 s{};
  s.rx_bytes = rx;
  s.tx_bytes = tx;
  return s;
}

// The 32-bit form of the same block, with counters that differ from any 64-bit ones used alongside
// it.
rtnl_link_stats Stats32(std::uint32_t rx, std::uint32_t tx) {
  rtnl_link_stats s{};
  s.rx_bytes = rx;
  s.tx_bytes = tx;
  return s;
}

// The 64-bit counters, 5'000'000'000 and 3'000'000'000, exceed 32 bits. They must win over the
// 32-bit block (1, 2) and survive without being cut down.
TEST(RtnlDecode, LinkFieldsAndCounters) {
  const auto bytes = Message(RTM_NEWLINK, LinkHeader(7, IFF_UP | IFF_LOWER_UP))
                         .Text(IFLA_IFNAME, "veth7")
                         .Text(IFLA_IFALIAS, "WAN Miniport (PPTP)")
                         .Value(IFLA_OPERSTATE, std::uint8_t{6})
                         .Value(IFLA_STATS, Stats32(1, 2))
                         .Value(IFLA_STATS64, Stats64(5'000'000'000ull, 3'000'000'000ull))
                         .Bytes();
  const auto link = platform::rtnl::DecodeLink(bytes);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->index, 7u);
  EXPECT_EQ(link->type, ARPHRD_ETHER);
  EXPECT_EQ(link->flags, unsigned{IFF_UP | IFF_LOWER_UP});
  EXPECT_EQ(link->operState, 6);
  EXPECT_EQ(link->name, "veth7");
  EXPECT_EQ(link->alias, "WAN Miniport (PPTP)");
  EXPECT_EQ(link->rxBytes, 5'000'000'000ull);
  EXPECT_EQ(link->txBytes, 3'000'000'000ull);
}

// The 64-bit block is used whichever order the two blocks come in. The 32-bit block is used only
// when there is no 64-bit one, and the counters are zero when neither is present.
TEST(RtnlDecode, CountersFromWhatTheLinkCarries) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint64_t rx, tx;
  };
  // A stats block one byte short of the transmit counter.
  const std::vector<std::uint8_t> shortStats(offsetof(rtnl_link_stats64, tx_bytes) + 7, 0xFF);
  // shortStats stops one byte short of the end of the 8-byte tx_bytes field and is filled with
  // 0xFF. The expected 0/0 shows that such a block is ignored whole: even rx_bytes is not taken
  // from it, and there is no fallback to other counters.
  const Case cases[] = {
      {"64-bit after 32-bit", Message(RTM_NEWLINK, LinkHeader(1)).Value(IFLA_STATS, Stats32(1, 2)).Value(IFLA_STATS64, Stats64(10, 20)).Bytes(), 10, 20},
      {"64-bit before 32-bit", Message(RTM_NEWLINK, LinkHeader(1)).Value(IFLA_STATS64, Stats64(10, 20)).Value(IFLA_STATS, Stats32(1, 2)).Bytes(), 10, 20},
      {"only 32-bit", Message(RTM_NEWLINK, LinkHeader(1)).Value(IFLA_STATS, Stats32(4'000'000'000u, 2)).Bytes(), 4'000'000'000u, 2},
      {"none", Message(RTM_NEWLINK, LinkHeader(1)).Text(IFLA_IFNAME, "x").Bytes(), 0, 0},
      {"64-bit block too short", Message(RTM_NEWLINK, LinkHeader(1)).Attr(IFLA_STATS64, shortStats.data(), shortStats.size()).Bytes(), 0, 0},
  };
  for (const Case& c : cases) {
    const auto link = platform::rtnl::DecodeLink(c.bytes);
    ASSERT_TRUE(link) << c.name;
    EXPECT_EQ(link->rxBytes, c.rx) << c.name;
    EXPECT_EQ(link->txBytes, c.tx) << c.name;
  }
}

// The whole message is 16 header bytes, a 16-byte ifinfomsg, 12 bytes for the name attribute and
// 12 for the alias ("uplink" plus zero is 7 bytes, padded).
TEST(RtnlDecode, MalformedLinkMessagesAreNotReadPastTheirEnd) {
  const auto whole = Message(RTM_NEWLINK, LinkHeader(3)).Text(IFLA_IFNAME, "eth0").Text(IFLA_IFALIAS, "uplink").Bytes();

  // Cut inside the header, the fixed part and the last attribute.
  EXPECT_FALSE(platform::rtnl::DecodeLink(Bytes(whole.data(), 10)));
  // This stops four bytes into the 16-byte ifinfomsg, so the fixed part is incomplete.
  EXPECT_FALSE(platform::rtnl::DecodeLink(Bytes(whole.data(), NLMSG_HDRLEN + 4)));
  // Removing the last four bytes leaves nlmsg_len larger than the buffer. The decoder has to
  // refuse the message rather than believe the header.
  auto cut = whole;
  cut.resize(whole.size() - 4);  // header still claims the whole length
  EXPECT_FALSE(platform::rtnl::DecodeLink(cut));

  // An attribute whose length runs past the message: the ones before it count.
  auto overlong = whole;
  // This is the offset of the alias attribute: header, aligned ifinfomsg, then the name attribute
  // padded from RTA_LENGTH(5) = 9 up to 12 bytes, giving 16 + 16 + 12 = 44. rta_len is the first
  // field of rtattr, so the memcpy overwrites it with 0x7FFF, far past the 56-byte message.
  const std::size_t aliasAt = NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(ifinfomsg)) + RTA_ALIGN(RTA_LENGTH(5));
  const unsigned short tooLong = 0x7FFF;
  std::memcpy(overlong.data() + aliasAt, &tooLong, sizeof tooLong);
  // The message is still decoded: the name that came before the bad attribute is kept, and the
  // alias is left empty.
  auto link = platform::rtnl::DecodeLink(overlong);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->name, "eth0");
  EXPECT_EQ(link->alias, "");

  // A name without its terminating zero ends at its attribute's end.
  const char raw[4] = {'e', 't', 'h', '9'};
  // The 4-byte payload has no zero, so the name is taken from exactly the attribute's bytes.
  link = platform::rtnl::DecodeLink(Message(RTM_NEWLINK, LinkHeader(3)).Attr(IFLA_IFNAME, raw, 4).Bytes());
  ASSERT_TRUE(link);
  EXPECT_EQ(link->name, "eth9");

  // Not a link at all.
  EXPECT_FALSE(platform::rtnl::DecodeLink(Message(RTM_NEWADDR, LinkHeader(3)).Bytes()));
}

// Fills only the family, prefix length and interface index of the address header.
ifaddrmsg AddrHeader(std::uint8_t family, std::uint8_t prefix, std::uint32_t index) {
  ifaddrmsg info{};
  info.ifa_family = family;
  info.ifa_prefixlen = prefix;
  info.ifa_index = index;
  return info;
}

// Returns the address as inet_pton stores it, in network byte order. The decoder's addr and mask
// are compared in that same form.
std::uint32_t Ip(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return a.s_addr;
}

TEST(RtnlDecode, Ipv4AddressesTakeTheLocalAddressAndTheMaskOfThePrefix) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* addr;  // null when nothing is decoded
    const char* mask;
  };
  const Case cases[] = {
      {"ethernet", Message(RTM_NEWADDR, AddrHeader(AF_INET, 24, 2)).Value(IFA_ADDRESS, Ip("192.168.7.2")).Value(IFA_LOCAL, Ip("192.168.7.2")).Bytes(), "192.168.7.2", "255.255.255.0"},
      {"point-to-point: the peer is not ours", Message(RTM_NEWADDR, AddrHeader(AF_INET, 32, 2)).Value(IFA_ADDRESS, Ip("10.64.0.1")).Value(IFA_LOCAL, Ip("10.64.0.2")).Bytes(), "10.64.0.2", "255.255.255.255"},
      {"only an address", Message(RTM_NEWADDR, AddrHeader(AF_INET, 0, 2)).Value(IFA_ADDRESS, Ip("1.2.3.4")).Bytes(), "1.2.3.4", "0.0.0.0"},
      {"odd prefix", Message(RTM_NEWADDR, AddrHeader(AF_INET, 20, 2)).Value(IFA_LOCAL, Ip("172.16.0.1")).Bytes(), "172.16.0.1", "255.255.240.0"},
      {"IPv6", Message(RTM_NEWADDR, AddrHeader(AF_INET6, 64, 2)).Value(IFA_LOCAL, Ip("1.2.3.4")).Bytes(), nullptr, nullptr},
      {"no address", Message(RTM_NEWADDR, AddrHeader(AF_INET, 24, 2)).Text(IFA_LABEL, "eth0").Bytes(), nullptr, nullptr},
      {"address too short", Message(RTM_NEWADDR, AddrHeader(AF_INET, 24, 2)).Value(IFA_LOCAL, std::uint16_t{1}).Bytes(), nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const auto address = platform::rtnl::DecodeIpv4Address(c.bytes);
    if (c.addr == nullptr) {
      EXPECT_FALSE(address) << c.name;
      continue;
    }
    ASSERT_TRUE(address) << c.name;
    EXPECT_EQ(address->addr, Ip(c.addr)) << c.name;
    EXPECT_EQ(address->mask, Ip(c.mask)) << c.name;
    // The index comes from ifa_index, which is 2 in every case.
    EXPECT_EQ(address->index, 2u) << c.name;
  }
}

// Defaults to a unicast route in the main table.
rtmsg RouteHeader(std::uint8_t family, std::uint8_t dstLen, std::uint8_t table = RT_TABLE_MAIN,
                  std::uint8_t type = RTN_UNICAST) {
  rtmsg info{};
  info.rtm_family = family;
  info.rtm_dst_len = dstLen;
  info.rtm_table = table;
  info.rtm_type = type;
  return info;
}

// Lays out two rtnexthop records, RTNH_ALIGN(sizeof) apart. Each rtnh_len is just sizeof, so no
// hop carries nested attributes, and only the interface index is set.
std::vector<std::uint8_t> TwoHops(int first, int second) {
  std::vector<std::uint8_t> hops(2 * RTNH_ALIGN(sizeof(rtnexthop)), 0);
  for (int i = 0; i < 2; ++i) {
    rtnexthop hop{};
    hop.rtnh_len = sizeof hop;
    hop.rtnh_ifindex = i == 0 ? first : second;
    std::memcpy(hops.data() + i * RTNH_ALIGN(sizeof hop), &hop, sizeof hop);
  }
  return hops;
}

TEST(RtnlDecode, DefaultRoutesAndTheirLinks) {
  const auto hops = TwoHops(4, 9);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool isDefault;
    std::vector<std::uint32_t> links;
  };
  // A route counts as default only when its destination length is 0, it is unicast and it is not
  // in the local table; IPv4 and IPv6 are treated alike. The table may be given by the header or,
  // when the header says RT_TABLE_UNSPEC, by RTA_TABLE. Out links come from RTA_OIF or from each
  // multipath hop, and a route that is not default still reports its link.
  const Case cases[] = {
      {"IPv4 default", Message(RTM_NEWROUTE, RouteHeader(AF_INET, 0)).Value(RTA_OIF, 3u).Bytes(), true, {3}},
      {"IPv6 default", Message(RTM_NEWROUTE, RouteHeader(AF_INET6, 0)).Value(RTA_OIF, 5u).Bytes(), true, {5}},
      {"multipath", Message(RTM_NEWROUTE, RouteHeader(AF_INET, 0)).Attr(RTA_MULTIPATH, hops.data(), hops.size()).Bytes(), true, {4, 9}},
      {"subnet", Message(RTM_NEWROUTE, RouteHeader(AF_INET, 24)).Value(RTA_OIF, 3u).Bytes(), false, {3}},
      {"local table", Message(RTM_NEWROUTE, RouteHeader(AF_INET, 0, RT_TABLE_LOCAL)).Value(RTA_OIF, 3u).Bytes(), false, {3}},
      {"local table by attribute", Message(RTM_NEWROUTE, RouteHeader(AF_INET, 0, RT_TABLE_UNSPEC)).Value(RTA_TABLE, std::uint32_t{RT_TABLE_LOCAL}).Bytes(), false, {}},
      {"blackhole", Message(RTM_NEWROUTE, RouteHeader(AF_INET, 0, RT_TABLE_MAIN, RTN_BLACKHOLE)).Bytes(), false, {}},
  };
  for (const Case& c : cases) {
    const auto route = platform::rtnl::DecodeRoute(c.bytes);
    ASSERT_TRUE(route) << c.name;
    EXPECT_EQ(route->isDefault, c.isDefault) << c.name;
    EXPECT_EQ(route->outLinks, c.links) << c.name;
  }
  // A next hop claiming more than the attribute holds ends the list.
  auto bad = hops;
  const unsigned short tooLong = 200;
  // Overwrites the second hop's rtnh_len, its first field, with 200, while the whole attribute
  // holds only two 8-byte hops. The hop list ends there, so only interface 4 is kept.
  std::memcpy(bad.data() + RTNH_ALIGN(sizeof(rtnexthop)), &tooLong, sizeof tooLong);
  const auto route = platform::rtnl::DecodeRoute(
      Message(RTM_NEWROUTE, RouteHeader(AF_INET, 0)).Attr(RTA_MULTIPATH, bad.data(), bad.size()).Bytes());
  ASSERT_TRUE(route);
  EXPECT_EQ(route->outLinks, std::vector<std::uint32_t>{4});
}

// Puts several messages back to back in one buffer, as one receive can return them.
std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// An error field of zero makes the NLMSG_ERROR message an acknowledgement; a negative value makes
// it a refusal.
nlmsgerr ErrorBody(int error) {
  nlmsgerr e{};
  e.error = error;
  return e;
}

TEST(RtnlDecode, WalkingARepliesBuffer) {
  const auto link1 = Message(RTM_NEWLINK, LinkHeader(1), 5).Bytes();
  const auto link2 = Message(RTM_NEWLINK, LinkHeader(2), 5).Bytes();
  const auto stale = Message(RTM_NEWLINK, LinkHeader(9), 4).Bytes();
  // NLMSG_DONE messages still need a fixed part for the Message constructor, so an int zero serves
  // as their body.
  const int zero = 0;
  const auto done = Message(NLMSG_DONE, zero, 5).Bytes();
  const auto ack = Message(NLMSG_ERROR, ErrorBody(0), 5).Bytes();
  const auto refused = Message(NLMSG_ERROR, ErrorBody(-19), 5).Bytes();
  auto broken = link2;
  // Overwrites the first byte of link2's nlmsg_len with 0xF0. In either byte order this gives a
  // length larger than the 32-byte message and the rest of the buffer.
  broken[0] = 0xF0;  // length beyond the buffer

  using platform::rtnl::Walk;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> buffer;
    Walk walk;
    std::vector<std::uint32_t> visited;
  };
  // The walk is asked for sequence 5, so the seq-4 link 9 is skipped and a seq-4 NLMSG_DONE does
  // not end it. A seq-5 DONE or a zero error gives Done, a buffer without an end gives More, and a
  // refusal or an overlong length gives Error, keeping the messages visited before it.
  const Case cases[] = {
      {"dump end", Join({link1, stale, link2, done}), Walk::Done, {1, 2}},
      {"more to come", Join({link1, link2}), Walk::More, {1, 2}},
      {"acknowledged", Join({link1, ack}), Walk::Done, {1}},
      {"refused", Join({refused}), Walk::Error, {}},
      {"length past the end", Join({link1, broken}), Walk::Error, {1}},
      {"stale end of an earlier request", Join({Message(NLMSG_DONE, zero, 4).Bytes(), link1}), Walk::More, {1}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> visited;
    // The callback records only messages that decode as links, so visited lists interface indexes
    // in the order the walk hands them over.
    const Walk walk = platform::rtnl::ForEachMessage(c.buffer, 5, [&](Bytes message) {
      if (auto link = platform::rtnl::DecodeLink(message)) visited.push_back(link->index);
    });
    EXPECT_EQ(walk, c.walk) << c.name;
    EXPECT_EQ(visited, c.visited) << c.name;
  }
}

}  // namespace
