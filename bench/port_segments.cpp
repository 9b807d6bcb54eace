// SegmentsOfPort (bench/web_sessions.h) in a file of its own: the kernel's tcp_info, which has the
// segment counts, and the C library's of the same name, which the HTTP library includes, cannot
// meet in one file (nor in one batch of a unity build).
#include <algorithm>
#include <arpa/inet.h>
#include <map>
#include <mutex>
#include <tuple>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bench/web_sessions.h"

namespace testsupport {

namespace {

// What was counted of each connection so far, so that the totals only grow: a connection that
// closes between two samples (an idle attachment let go of) takes none of the counts already
// summed with it, and one that opens adds its own.
struct Seen {
    qint64 in = 0, out = 0;
};
std::mutex g_seenMutex;
std::map<int, PortSegments> g_totals;                                        // by port
std::map<std::tuple<int, unsigned, unsigned, unsigned, unsigned>, Seen> g_seen; // port, peer, cookie

} // namespace

PortSegments SegmentsOfPort(int port)
{
    // The kernel's socket diagnostics over netlink, asked from this process: sampling takes well
    // under a millisecond, so that a sample taken around one request counts little but its own
    // traffic (ss, a process of its own, took tens of milliseconds on a busy machine).
    std::lock_guard<std::mutex> lock(g_seenMutex);
    PortSegments &s = g_totals[port];
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return s;
    for (const unsigned char family : {AF_INET, AF_INET6}) {
        struct {
            nlmsghdr header;
            inet_diag_req_v2 request;
        } ask{};
        ask.header.nlmsg_len = sizeof ask;
        ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        ask.request.sdiag_family = family;
        ask.request.sdiag_protocol = IPPROTO_TCP;
        ask.request.idiag_states = 1u << 1 /* TCP_ESTABLISHED */;
        ask.request.idiag_ext = 1u << (INET_DIAG_INFO - 1);
        if (::send(fd, &ask, sizeof ask, 0) != ssize_t(sizeof ask))
            break;
        alignas(nlmsghdr) char buffer[32768];
        for (bool done = false; !done;) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            int left = int(got);
            for (auto *h = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
                if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                    done = true;
                    break;
                }
                const auto *m = static_cast<const inet_diag_msg *>(NLMSG_DATA(h));
                if (ntohs(m->id.idiag_sport) != port)
                    continue;
                int attrLeft = int(h->nlmsg_len - NLMSG_LENGTH(sizeof *m));
                for (auto *a = reinterpret_cast<rtattr *>(const_cast<inet_diag_msg *>(m) + 1); RTA_OK(a, attrLeft);
                     a = RTA_NEXT(a, attrLeft)) {
                    if (a->rta_type != INET_DIAG_INFO)
                        continue;
                    tcp_info info{};
                    std::memcpy(&info, RTA_DATA(a), std::min<size_t>(RTA_PAYLOAD(a), sizeof info));
                    Seen &was = g_seen[{port, m->id.idiag_dport, m->id.idiag_dst[0], m->id.idiag_cookie[0],
                                        m->id.idiag_cookie[1]}];
                    s.in += qint64(info.tcpi_data_segs_in) - was.in;
                    s.out += qint64(info.tcpi_data_segs_out) - was.out;
                    was = {qint64(info.tcpi_data_segs_in), qint64(info.tcpi_data_segs_out)};
                }
            }
        }
    }
    ::close(fd);
    return s;
}

} // namespace testsupport
