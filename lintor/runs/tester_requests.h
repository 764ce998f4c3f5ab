#pragma once
// What a page run asks of the tester: each request clears LastJob, goes to
// the device link and returns once its job's answer came (false: AbortAll
// ended the wait). The main window answers it over the bound library and its
// waits; the tests answer it with a script, so the run rules are tested
// without a window.
#include <array>
#include <cstdint>
#include <string>

namespace lintor {

// The arguments of a bit error test request.
struct BertArguments {
    std::int32_t channel = 0;
    std::int32_t bearer = 0;
    std::string time;
    std::int32_t pattern = 0;
    std::string userPattern;
    std::string number;
    bool operator==(const BertArguments&) const = default;
};

// The fields of the last result record that a line or bit error run reads.
struct TesterReply {
    std::int32_t pass = 0;
    std::int32_t errorCode = 0;
};

// The fields of the last result record that the services run reads; index
// 0..3 is the pair A..D.
struct ServiceReply {
    std::array<std::int32_t, 4> pass{};
    std::array<std::int32_t, 4> errorCode{};
    std::string stringB;
};

class TesterRequests {
public:
    virtual ~TesterRequests() = default;

    virtual bool SetConfiguration(const std::string& busLetter, std::int32_t noTermination, const std::string& b1,
                                  const std::string& b2, const std::string& speech) = 0;
    // A layer 1 or layer 2 check (its job id), followed by the layer pause.
    virtual bool LayerCheck(int job) = 0;
    // A data call: direction 0 from B1 to B2, 1 back.
    virtual bool DataCall(std::int32_t direction) = 0;
    // A bearer service or teleservice (its run index on the services page).
    virtual bool Service(std::int32_t kind) = 0;
    virtual bool Supplementary(std::int32_t code, std::int32_t bearer, const std::string& number,
                               const std::string& subAddress) = 0;
    // A bit error test; its wait ends on the test's first report or StopTest.
    virtual bool BitErrorTest(const BertArguments& arguments) = 0;
    // Waits, keeping LastJob, for the running bit error test's next report,
    // StopTest or AbortAll.
    virtual void AwaitBitErrorReport() = 0;
    // Pumps messages for `ms`, or until StopTest or AbortAll.
    virtual void Delay(int ms) = 0;
    virtual TesterReply Reply() const = 0;
    virtual ServiceReply PairsReply() const = 0;
    // The number the last M.S.N. test received.
    virtual std::string ReceivedNumber() const = 0;
    virtual std::string ErrorText(long long code) const = 0;
};

}  // namespace lintor
