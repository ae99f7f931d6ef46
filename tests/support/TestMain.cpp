// The test programs' main. Each program runs in a home of its own, also when started by
// hand instead of through ctest (whose fresh-home.sh already gives it one), so that no test
// reads or writes the user's own settings, books or song history.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>

namespace {

std::string makeOwnHome()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/keyvane-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return {};
    const std::string config = pattern + "/config";
    const std::string runtime = pattern + "/runtime";
    if (mkdir(config.c_str(), 0700) != 0 || mkdir(runtime.c_str(), 0700) != 0)
        return {};
    // The display's cookie usually lives in the real home; keep it reachable.
    const char *home = std::getenv("HOME");
    if (!std::getenv("XAUTHORITY") && home && *home) {
        const std::string cookie = std::string(home) + "/.Xauthority";
        if (std::filesystem::exists(cookie))
            setenv("XAUTHORITY", cookie.c_str(), 1);
    }
    setenv("HOME", pattern.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CACHE_HOME");
    setenv("KEYVANE_TEST_HOME", pattern.c_str(), 1);
    return pattern;
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    // ALSA with an empty configuration knows no device: on a machine with a sound card
    // or a sequencer, no test (nor the program it starts) plays on them or lists their
    // ports instead of those of the test's own JACK server.
    setenv("ALSA_CONFIG_PATH", "/dev/null", 1);
    std::string ownHome;
    if (!std::getenv("KEYVANE_TEST_HOME")) {
        ownHome = makeOwnHome();
        if (ownHome.empty()) {
            std::perror("cannot make a temporary home for the tests");
            return 2;
        }
    }
    const int result = RUN_ALL_TESTS();
    if (!ownHome.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(ownHome, ignored);
    }
    return result;
}
