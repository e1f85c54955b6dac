#pragma once
// A private Xvfb for the tests that need a real X server. Xvfb picks a free
// display itself and names it through -displayfd once it accepts clients;
// the server goes with the object (and with the test process).
#include <string>
#include <sys/types.h>

namespace testsupport {

class PrivateXServer {
public:
    PrivateXServer() = default;
    ~PrivateXServer() { stop(); }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Starts Xvfb with one screen of the given geometry ("WxHxDepth").
    // Returns the display name (":N"), or "" when it did not come up.
    std::string start(const char* screen = "1024x768x24");
    // Starts a window manager (such as "openbox") on the server, so that
    // windows get title bars and borders as on a desktop, with a settings
    // folder of its own (none of the user's). True once it manages the
    // screen; it goes with the server.
    bool startWindowManager(const char* program);
    void stop();

private:
    pid_t pid_ = -1;
    pid_t wm_ = -1;
    std::string display_;
    std::string wmFolder_;
};

}  // namespace testsupport
