/*
 * Lets a test run reach the tester through the TesterRequests interface without knowing the main
 * window. A request returns once its wait has ended, false meaning aborted, and the reply getters
 * then give the answer that the window holds. Call them after the request they belong to.
 */
#pragma once
// The tester requests of a page run as the main window makes them: the bound
// library's calls, each followed by the window's wait for its answer.
#include <functional>
#include <string>

#include "lintor/runs/tester_requests.h"

namespace lintor {

class MdiFormLintor;

class WindowTester final : public TesterRequests {
public:
    using Configure = std::function<void(const std::string& busLetter, std::int32_t noTermination,
                                         const std::string& b1, const std::string& b2, const std::string& speech)>;
    WindowTester(MdiFormLintor& window, Configure configure, std::function<std::string(long long)> errorText);

    bool SetConfiguration(const std::string& busLetter, std::int32_t noTermination, const std::string& b1,
                          const std::string& b2, const std::string& speech) override;
    bool LayerCheck(int job) override;
    bool DataCall(std::int32_t direction) override;
    bool Service(std::int32_t kind) override;
    bool Supplementary(std::int32_t code, std::int32_t bearer, const std::string& number,
                       const std::string& subAddress) override;
    bool BitErrorTest(const BertArguments& arguments) override;
    void AwaitBitErrorReport() override;
    void Delay(int ms) override;
    TesterReply Reply() const override;
    ServiceReply PairsReply() const override;
    std::string ReceivedNumber() const override;
    std::string ErrorText(long long code) const override;

private:
    // Held by reference, so the window has to outlive this object.
    MdiFormLintor& window_;
    // Called without a test for an empty function, which would throw std::bad_function_call, so
    // the constructor needs a real callable.
    Configure configure_;
    std::function<std::string(long long)> errorText_;
};

}  // namespace lintor
