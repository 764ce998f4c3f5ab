#pragma once
// A tester that answers every request at once with nothing: the scripted
// testers of the run tests override the requests their run makes.
#include "lintor/runs/tester_requests.h"

namespace lintor {

struct TesterStub : TesterRequests {
    bool SetConfiguration(const std::string&, std::int32_t, const std::string&, const std::string&,
                          const std::string&) override {
        return true;
    }
    bool LayerCheck(int) override { return true; }
    bool DataCall(std::int32_t) override { return true; }
    bool Service(std::int32_t) override { return true; }
    bool Supplementary(std::int32_t, std::int32_t, const std::string&, const std::string&) override { return true; }
    bool BitErrorTest(const BertArguments&) override { return true; }
    void AwaitBitErrorReport() override {}
    void Delay(int) override {}
    TesterReply Reply() const override { return {}; }
    ServiceReply PairsReply() const override { return {}; }
    std::string ReceivedNumber() const override { return {}; }
    std::string ErrorText(long long code) const override { return "Error " + std::to_string(code); }
};

}  // namespace lintor
