// The old build of libdevlink.so with the old libx75port.so beside it, loaded
// as the main program loads them, against the older tester generation of the
// emulator on a pseudo-terminal found through the port map.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "devlink/files/measure_protocol.h"
#include "devlink/tests/e2e/session_fixture.h"
#include "testing/emulator/older_generation.h"

namespace devlink::e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kSecondNumber = 30;  // a supplementary block's counted number, bytes 30-55

// Replaces the default script, so the emulator behaves as the older generation from its
// construction on.
emulator::TesterOptions OlderTester() {
    emulator::TesterOptions options;
    options.script = emulator::OlderGenerationScript();
    return options;
}

class OldBuildE2E : public SessionTest {
protected:
    OldBuildE2E() : SessionTest(OlderTester()) {}

    // Asks for the list of stored tests and returns the first text of the answer, which UploadTR
    // takes as the name of the test to fetch.
    std::string StoredEntry() {
        lib.UploadTRL();
        return Job(DVLC_UPLOAD_TEST_RESULT_LIST).Text(0);
    }
};

TEST_F(OldBuildE2E, OpenVersionLineSetupAndCode4) {
    // Asked before Open, so the version has to come without a connection to the tester.
    lib.RequestDLLVersion();
    EXPECT_EQ(Job(DVLC_DLL_VERSION).Text(0), "V2.04");
    const Result open = Open();
    EXPECT_EQ(open.PassA(), PASS_OK);
    EXPECT_EQ(open.Text(1), "") << "no identity text";
    EXPECT_EQ(tester.RemoteOption(), std::nullopt) << "the 3-byte remote-on";

    // Pairs of line type and expected resistor byte. The other arguments stay 0, so the 1 for type
    // 6 must come from the line type itself.
    for (const auto& [lineType, resistor] : {std::pair{2, 0}, std::pair{6, 1}}) {
        lib.SetupLine(lineType, 0, 0, 0, 0, 0, 0, 0);
        EXPECT_EQ(Job(DVLC_SETUP_LINE).PassA(), PASS_OK);
        const auto c = tester.WaitForCommand(
            [](const emulator::Command& m) { return m.cls == emulator::cls::kConfiguration && m.Kind() == 1; }, 2s);
        // Stops the test when no command came, as the checks below dereference it.
        ASSERT_TRUE(c);
        EXPECT_EQ(c->At(emulator::kLineSetupAt), lineType) << "the line type is the interface byte";
        EXPECT_EQ(c->At(emulator::kLineSetupAt + 1), 0) << "mode byte";
        EXPECT_EQ(c->At(emulator::kLineSetupAt + 5), resistor) << "resistor byte";
    }

    // The caller's service number 10 differs from the code 4 expected in the block sent to the
    // tester.
    lib.Supplimentary(10, 0, "0309999", "");  // tester code 4
    EXPECT_EQ(Job(DVLC_SUPPL_SERVICE).PassA(), PASS_OK);
    const auto block = tester.WaitForCommand(emulator::cls::kTestBlock, 2s);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->At(emulator::kSupplementaryCode), 4);
    EXPECT_EQ(block->At(kSecondNumber), 7);
    // The count stands at byte 30 and the digits follow it: 30 + 1 to 30 + 8, end excluded, are
    // bytes 31 to 37, the seven characters of 0309999.
    EXPECT_EQ(std::string(block->body.begin() + kSecondNumber + 1, block->body.begin() + kSecondNumber + 8), "0309999");
}

TEST_F(OldBuildE2E, AVersion4TesterIsRefused) {
    // Set before Open, because the version is compared while the port opens and the refusal
    // arrives as the open's own record.
    tester.UpdateScript([](emulator::TesterScript& s) { s.protocolVersion = 4; });
    const Result open = Open();
    EXPECT_EQ(open.PassA(), PASS_FAILED);
    EXPECT_EQ(open.Text(0), "supported [3] detected [4]");
}

TEST_F(OldBuildE2E, AStoredTestIsUploadedInto2368BytesAndARefusedBlockFailsTheUpload) {
    ASSERT_EQ(Open().PassA(), PASS_OK);
    const std::string entry = StoredEntry();
    const std::string target = (files.Path() / "old.VTM").string();
    lib.UploadTR(entry.c_str(), target.c_str());
    const Result upload = Job(DVLC_UPLOADTR_TEST_RESULT);
    EXPECT_EQ(upload.PassA(), PASS_OK);
    EXPECT_EQ(std::string(upload.path), target);
    EXPECT_EQ(std::filesystem::file_size(target), 2368u);
    // This reader is called directly and not through the loaded library, so it checks the file
    // independently of the build that wrote it.
    CMeasureProtocol reader;
    EXPECT_EQ(reader.Load(target), 1) << "the current build's reader takes the old file";
    EXPECT_FALSE(reader.GetBlock(5).empty()) << "a block of the second block";

    // The old build replays its file from the kept blocks (its protocol object ends in state 3).
    ASSERT_EQ(lib.ConvertVtm2Lnt(target.c_str()), 1);
    EXPECT_EQ(Job(DVLC_COMVERV_VTM2LNT).PassA(), PASS_OK);
    // The conversion is stepped by the caller: this request brings one record under the same job
    // number, with the field's name in the path and its value in the first text.
    lib.DoConvertVtm2Lnt(CONVERT_NEXT, 0);
    const Result date = Job(DVLC_COMVERV_VTM2LNT);
    EXPECT_EQ(std::string(date.path), "Date");
    EXPECT_EQ(date.Text(0), "01-01-01");
    EXPECT_EQ(lib.DoConvertVtm2Lnt(CONVERT_DISCARD, 0), 1);

    // Changes the stored test on the emulator's side while the entry text stays the same, so the
    // second upload asks for the same test and meets other contents.
    tester.UpdateScript([](emulator::TesterScript& s) { s.stored[0].protocol = emulator::OlderProtocolWithoutKnownBlocks(); });
    const std::string refused = (files.Path() / "refused.VTM").string();
    lib.UploadTR(entry.c_str(), refused.c_str());
    const Result failed = Job(DVLC_UPLOADTR_TEST_RESULT);
    EXPECT_EQ(failed.PassA(), PASS_FAILED);
    EXPECT_NE(failed.ErrorCodeA(), 0) << "a location code";
    // A failed upload must not leave a partial file under the target name.
    EXPECT_FALSE(std::filesystem::exists(refused));
    // The version record carries the current job in wParam, so 0 shows that the failed upload was
    // cleared.
    lib.RequestDLLVersion();
    EXPECT_EQ(Job(DVLC_DLL_VERSION).wParam, 0u) << "the upload is no longer current";
}

TEST_F(OldBuildE2E, ConnectionInformationLineFoundAndAnIncomingCall) {
    ASSERT_EQ(Open().PassA(), PASS_OK);
    // A reply body as the tester sends it, and the texts expected from the start of the record;
    // texts beyond the list are not compared.
    struct Case {
        emulator::Bytes body;
        std::vector<std::string> texts;
    };
    // The second row announces 40 but carries the 3 characters of "end", and the 40 is passed on
    // as received. The third row sends 22 letters and gets 16 back, with 16 as the length. Where a
    // kind has no second number the text is -1, and the unknown kind 9 gives its code with empty
    // texts.
    for (const Case& c : {
             Case{emulator::ConnectionInfoCounted(9, 5, "hello"), {"1", "9", "5", "hello"}},
             Case{emulator::ConnectionInfoCounted(9, 40, "end"), {"1", "9", "40", "end"}},
             Case{emulator::ConnectionInfoText("ABCDEFGHIJKLMNOPQRSTUV"), {"2", "-1", "16", "ABCDEFGHIJKLMNOP"}},
             Case{emulator::ConnectionInfoShort("abc"), {"3", "-1", "3", "abc"}},
             Case{emulator::ConnectionInfoBody(9, {1, 2, 3}), {"9", "", "", ""}},
         }) {
        // Sent without a request from the PC, so the record must arrive with wParam 0, as no job
        // is running.
        tester.SendReply(emulator::cls::kTestReply, c.body);
        const Result r = Job(DVLC_CONNECTION_INFO);
        EXPECT_EQ(r.PassA(), PASS_OK);
        EXPECT_EQ(r.wParam, 0u);
        for (std::size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(r.Text(static_cast<int>(i)), c.texts[i]) << i;
    }

    // The two codes are set before DetectLine and must come back as decimal texts, 6 and then 7.
    tester.UpdateScript([](emulator::TesterScript& s) {
        s.line.interfaceCode = 6;
        s.line.state = 7;
    });
    lib.DetectLine();
    const Result line = Job(DVLC_DETECTED_LINE);
    EXPECT_EQ(line.PassA(), PASS_OK);
    EXPECT_EQ(line.Text(0), "6");
    EXPECT_EQ(line.Text(1), "7");

    emulator::IncomingCall call;
    call.extra = {11, 12, 13, 14};
    tester.SendIncomingCall(call);
    const Result incoming = Job(DVLC_INCOMMING_CALL);
    EXPECT_EQ(incoming.Text(1), call.calling);
    // The four extra values fill texts 6 to 9 in order: 11 goes to text 6 and 14 to text 9, the
    // last text ReadStructure fills.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(incoming.Text(6 + i), std::to_string(11 + i));
}

}  // namespace
}  // namespace devlink::e2e
