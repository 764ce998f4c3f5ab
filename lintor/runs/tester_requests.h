#pragma once
// What a page run asks of the tester: each request goes to the device link
// and returns once its answer came (false: AbortAll ended the wait). The main
// window answers it over the bound library and its waits; the tests answer it
// with a script, so the run rules are tested without a window.
#include <cstdint>
#include <string>

namespace lintor {

// The fields of the last result record that a line run reads.
struct TesterReply {
    std::int32_t pass = 0;
    std::int32_t errorCode = 0;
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
    virtual TesterReply Reply() const = 0;
    virtual std::string ErrorText(long long code) const = 0;
};

}  // namespace lintor
