// SPDX-License-Identifier: GPL-3.0-or-later
// The test servers: names from a small pool shared by every test program on the machine,
// a name taken by one holder at a time, and a full server table said to be one.
#include "JackServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <set>
#include <string>

// Two names held at once: one such holder at a time on the machine, or three of them (this
// program in three source trees) could each hold a name and wait for a second for good.
TEST(JackServer, NamesComeFromThePoolOneHolderAtATime)
{
    const int pair = ::open("/tmp/keyvane-jack-pair.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(pair, 0);
    ASSERT_EQ(flock(pair, LOCK_EX), 0);
    std::set<std::string> names;
    {
        CJackServer first;
        CJackServer second;
        names = {first.name(), second.name()};
        EXPECT_EQ(names.size(), 2u) << "a name is held by one server at a time";
        for (const std::string &name : names)
            EXPECT_EQ(name.rfind("keyvane-jack-", 0), 0u) << name;
    }
    // Given back: the next one takes a name of the pool again, not a new one.
    CJackServer again;
    EXPECT_EQ(names.count(again.name()), 1u) << again.name();
    ::close(pair);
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
