// SPDX-License-Identifier: GPL-3.0-or-later
// The test servers: a name from a small pool shared by every test program on the machine,
// taken by one holder at a time, and a full server table said to be one.
#include "JackServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <string>

// The name is held by one server at a time on the machine: a second server waits for it and,
// past its wait, says who holds it instead of taking another name.
TEST(JackServer, TheNameComesFromThePoolOneHolderAtATime)
{
    std::string name;
    {
        CJackServer first;
        ASSERT_TRUE(first.error().empty()) << first.error();
        name = first.name();
        EXPECT_EQ(name.rfind("keyvane-jack-", 0), 0u) << name;

        CJackServer second("second", 256, 0);
        EXPECT_FALSE(second.start());
        EXPECT_FALSE(second.isRunning());
        EXPECT_NE(second.error().find("taken by other processes"), std::string::npos) << second.error();
        EXPECT_NE(second.error().find(std::to_string(getpid()) + " (test)"), std::string::npos)
            << "names the holder: " << second.error();
    }
    // Given back: the next one takes the pool's name again, not a new one.
    CJackServer again;
    EXPECT_EQ(again.name(), name);
    EXPECT_TRUE(again.error().empty()) << again.error();
}

// jackd ends at once when its table is full, and says why only when verbose; the test
// stands a program in for it that does just that.
TEST(JackServer, AFullServerTableIsSaidToBeOne)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    QFile fake(bin.filePath("jackd"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\n"
               "case \" $* \" in *\" -v \"*) echo 'Too many servers already active' ;; esac\n"
               "echo 'Failed to open server'\n"
               "exit 255\n");
    fake.close();
    ASSERT_TRUE(fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);

    CJackServer server;
    EXPECT_FALSE(server.start());
    qputenv("PATH", path);
    EXPECT_NE(server.error().find("JACK's table of servers is full"), std::string::npos) << server.error();
    EXPECT_FALSE(server.isRunning());
}

// A server that died unregistered keeps its place in the table; the next server of the
// pool's name takes it back.
TEST(JackServer, AKilledServersNameStartsAgain)
{
    std::string name;
    {
        CJackServer server;
        ASSERT_TRUE(server.start()) << server.error();
        name = server.name();
        server.kill();
    }
    CJackServer again;
    EXPECT_EQ(again.name(), name);
    EXPECT_TRUE(again.start()) << again.error();
}
