// SPDX-License-Identifier: GPL-3.0-or-later
// A test suite sharing one private JACK server: started before the suite's first test and
// ended after its last (the tests end their clients first). Each test checks it runs.
#pragma once

#include "JackServer.h"

#include <gtest/gtest.h>

class JackSuite : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new CJackServer("test", 256);
        s_server->start();
    }

    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(s_server->isRunning()) << s_server->error(); }

    static inline CJackServer *s_server = nullptr;
};
