// A peer that never takes the connection: the connect ends at its bound and
// fails like a refused one. A listener on 127.0.0.1 with a full backlog that
// never accepts drops further connection attempts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "engine/http_exchange.h"
#include "core/text_format.h"
#include "os/clock.h"
#include "os/net.h"
#include "core/load_text.h"
#include "resources/resource.h"
#include "support/exchange_support.h"

TEST(ConnectTimeout, FullBacklogEndsAtTheConnectBound) {
    ExchangeEnvironment env;
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        int c = socket(AF_INET, SOCK_STREAM, 0);
        fcntl(c, F_SETFL, O_NONBLOCK);
        connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(c);
    }
    usleep(200000);

    SetExchangeTimeoutsForTests({700, 1000, 5000});
    int64_t start = OsMonotonicMs();
    ExchangeSocket s = StartSocket();
    EXPECT_EQ(ConnectAndSend(s, "127.0.0.1", ntohs(a.sin_port), "GET / HTTP/1.1\r\n\r\n"), 0);
    EndSocket(s);
    EXPECT_LT(OsMonotonicMs() - start, 3000);
    EXPECT_EQ(LastSocketError(), OsTimedOutError());
    EXPECT_TRUE(env.LogHas(FormatTextId(IDS_CONNECT_FAILED, DecimalText(OsTimedOutError()).c_str())));
    for (int c : fillers) close(c);
    close(listener);
}
