// Decoding of routing-socket messages. Every length comes from the wire,
// so each is checked against the bytes actually present before use.
#include <arpa/inet.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/linux/rtnl.h"

namespace platform::rtnl {
namespace {

// Copies the bytes at offset into a value-initialised T, so a buffer that is not aligned for T can
// still be read. The caller must first check that offset plus sizeof(T) fits in bytes.
template <class T>
T Read(Bytes bytes, std::size_t offset = 0) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// The message's own bytes after its header, when the header is sound and
// of the expected type and the fixed part fits.
std::optional<Bytes> Body(Bytes message, std::uint16_t type, std::size_t fixedSize) {
  // Size comes before type: the header cannot be copied out until at least sizeof(nlmsghdr) bytes
  // are known to be there.
  if (message.size() < sizeof(nlmsghdr)) return std::nullopt;
  const auto header = Read<nlmsghdr>(message);
  if (header.nlmsg_type != type) return std::nullopt;
  // nlmsg_len must cover the header and the fixed part, and must not exceed what arrived. For
  // ifinfomsg (16 bytes), NLMSG_LENGTH(16) is 32, so a length of 24 is refused. The body stops at
  // nlmsg_len, so a following message is never taken as attributes.
  if (header.nlmsg_len < NLMSG_LENGTH(fixedSize) || header.nlmsg_len > message.size()) return std::nullopt;
  return message.subspan(NLMSG_HDRLEN, header.nlmsg_len - NLMSG_HDRLEN);
}

// Visits each attribute (type without its flag bits, payload) of an
// attribute area; stops at the first one whose length does not fit.
template <class Visit>
void ForEachAttribute(Bytes area, Visit&& visit) {
  while (area.size() >= sizeof(rtattr)) {
    const auto attr = Read<rtattr>(area);
    // A length below the 4-byte rtattr header would never advance the loop, and one past the area
    // would read beyond the received bytes.
    if (attr.rta_len < sizeof(rtattr) || attr.rta_len > area.size()) return;
    // Flag bits such as the nested marker are masked off, so a flagged IFLA_IFNAME still matches
    // its case.
    visit(static_cast<std::uint16_t>(attr.rta_type & NLA_TYPE_MASK),
          area.subspan(RTA_LENGTH(0), attr.rta_len - RTA_LENGTH(0)));
    // Attributes are padded to 4 bytes: an rta_len of 5 steps 8. Stopping when the step reaches
    // the end keeps subspan within the span.
    const std::size_t step = RTA_ALIGN(attr.rta_len);
    if (step >= area.size()) return;
    area = area.subspan(step);
  }
}

std::string TextOf(Bytes payload) {
  const auto* begin = reinterpret_cast<const char*>(payload.data());
  // strnlen stops at the first NUL or at the payload's end, so a name without a terminator is
  // still read only within its attribute.
  return std::string(begin, strnlen(begin, payload.size()));
}

std::uint32_t MaskOf(unsigned prefixLength) {
  // A prefix of 0 returns early because shifting a 32-bit value by 32 is undefined. A prefix of 24
  // gives ~0 << 8 = 0xFFFFFF00, which is then put in network order.
  if (prefixLength == 0) return 0;
  if (prefixLength > 32) prefixLength = 32;
  return htonl(~std::uint32_t{0} << (32 - prefixLength));
}

}  // namespace

std::optional<Link> DecodeLink(Bytes message) {
  const auto body = Body(message, RTM_NEWLINK, sizeof(ifinfomsg));
  if (!body) return std::nullopt;
  const auto info = Read<ifinfomsg>(*body);
  Link link;
  link.index = static_cast<std::uint32_t>(info.ifi_index);
  link.type = info.ifi_type;
  link.flags = info.ifi_flags;
  bool have64 = false;
  // Attributes begin at the aligned end of the fixed ifinfomsg.
  ForEachAttribute(body->subspan(NLMSG_ALIGN(sizeof(ifinfomsg))), [&](std::uint16_t type, Bytes payload) {
    switch (type) {
      case IFLA_IFNAME:
        link.name = TextOf(payload);
        break;
      case IFLA_IFALIAS:
        link.alias = TextOf(payload);
        break;
      case IFLA_OPERSTATE:
        if (!payload.empty()) link.operState = payload[0];
        break;
      // Whichever order the two statistics attributes come in, the 64-bit counters win, because
      // have64 blocks a later 32-bit one.
      case IFLA_STATS64:
        if (payload.size() >= offsetof(rtnl_link_stats64, tx_bytes) + sizeof(__u64)) {
          link.rxBytes = Read<__u64>(payload, offsetof(rtnl_link_stats64, rx_bytes));
          link.txBytes = Read<__u64>(payload, offsetof(rtnl_link_stats64, tx_bytes));
          have64 = true;
        }
        break;
      case IFLA_STATS:
        // The 32-bit counters wrap; they only stand in when no 64-bit ones came.
        if (!have64 && payload.size() >= offsetof(rtnl_link_stats, tx_bytes) + sizeof(__u32)) {
          link.rxBytes = Read<__u32>(payload, offsetof(rtnl_link_stats, rx_bytes));
          link.txBytes = Read<__u32>(payload, offsetof(rtnl_link_stats, tx_bytes));
        }
        break;
      default:
        break;
    }
  });
  return link;
}

std::optional<Ipv4Address> DecodeIpv4Address(Bytes message) {
  const auto body = Body(message, RTM_NEWADDR, sizeof(ifaddrmsg));
  if (!body) return std::nullopt;
  const auto info = Read<ifaddrmsg>(*body);
  if (info.ifa_family != AF_INET) return std::nullopt;
  Ipv4Address address;
  address.index = info.ifa_index;
  address.mask = MaskOf(info.ifa_prefixlen);
  // On a point-to-point link IFA_ADDRESS is the peer; IFA_LOCAL is ours.
  std::optional<std::uint32_t> local;
  std::optional<std::uint32_t> any;
  ForEachAttribute(body->subspan(NLMSG_ALIGN(sizeof(ifaddrmsg))), [&](std::uint16_t type, Bytes payload) {
    if (payload.size() < 4) return;
    if (type == IFA_LOCAL) local = Read<std::uint32_t>(payload);
    if (type == IFA_ADDRESS) any = Read<std::uint32_t>(payload);
  });
  // An address message with neither attribute carries no address and is dropped.
  if (!local && !any) return std::nullopt;
  address.addr = local ? *local : *any;
  return address;
}

std::optional<Route> DecodeRoute(Bytes message) {
  const auto body = Body(message, RTM_NEWROUTE, sizeof(rtmsg));
  if (!body) return std::nullopt;
  const auto info = Read<rtmsg>(*body);
  if (info.rtm_family != AF_INET && info.rtm_family != AF_INET6) return std::nullopt;
  std::uint32_t table = info.rtm_table;
  Route route;
  ForEachAttribute(body->subspan(NLMSG_ALIGN(sizeof(rtmsg))), [&](std::uint16_t type, Bytes payload) {
    // RTA_TABLE, when present, replaces rtm_table, whose 8 bits cannot hold larger table ids.
    if (type == RTA_TABLE && payload.size() >= 4) table = Read<std::uint32_t>(payload);
    if (type == RTA_OIF && payload.size() >= 4) route.outLinks.push_back(Read<std::uint32_t>(payload));
    if (type == RTA_MULTIPATH) {
      // Each next hop carries its own length and is walked with the same bounds checks as
      // attributes.
      while (payload.size() >= sizeof(rtnexthop)) {
        const auto hop = Read<rtnexthop>(payload);
        if (hop.rtnh_len < sizeof(rtnexthop) || hop.rtnh_len > payload.size()) break;
        route.outLinks.push_back(static_cast<std::uint32_t>(hop.rtnh_ifindex));
        const std::size_t step = RTNH_ALIGN(hop.rtnh_len);
        if (step >= payload.size()) break;
        payload = payload.subspan(step);
      }
    }
  });
  // A destination length of 0 covers the whole address space. Unicast routes in the local table
  // are left out.
  route.isDefault = info.rtm_dst_len == 0 && info.rtm_type == RTN_UNICAST && table != RT_TABLE_LOCAL;
  return route;
}

Walk ForEachMessage(Bytes buffer, std::uint32_t seq, const std::function<void(Bytes)>& visit) {
  while (buffer.size() >= sizeof(nlmsghdr)) {
    const auto header = Read<nlmsghdr>(buffer);
    // A bad length leaves no way to find the next header, so the whole buffer is abandoned.
    if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > buffer.size()) return Walk::Error;
    const Bytes message = buffer.first(header.nlmsg_len);
    // Replies with another sequence number belong to an older request and are skipped.
    if (header.nlmsg_seq == seq) {
      if (header.nlmsg_type == NLMSG_DONE) return Walk::Done;
      if (header.nlmsg_type == NLMSG_ERROR) {
        // An error message with code 0 is the acknowledgement of a request.
        if (message.size() < NLMSG_LENGTH(sizeof(int))) return Walk::Error;
        return Read<int>(message, NLMSG_HDRLEN) == 0 ? Walk::Done : Walk::Error;
      }
      // Control types below NLMSG_MIN_TYPE, such as no-op messages, are not passed to visit.
      if (header.nlmsg_type >= NLMSG_MIN_TYPE) visit(message);
    }
    const std::size_t step = NLMSG_ALIGN(header.nlmsg_len);
    if (step >= buffer.size()) break;
    buffer = buffer.subspan(step);
  }
  // More means the buffer ran out before NLMSG_DONE or an acknowledgement, so the caller must
  // receive again.
  return Walk::More;
}

}  // namespace platform::rtnl
