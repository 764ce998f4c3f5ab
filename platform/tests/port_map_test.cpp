/*
 * Checks how COM numbers are turned into device paths and labels, where the map folder is looked
 * for, and which serial devices are listed. Tests of the mapping fill a temporary folder with
 * links and query the functions by number. The folder test changes environment variables under
 * guards that restore them, and the listing test builds a small imitation of the sysfs tree and
 * passes its root in.
 */
#include "platform/port_map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "testing/pty/pty.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(PortMap, LinkedNumbersUseTheirLinkOthersTheOnBoardPorts) {
    testing_pty::PortMapFolder map;
    map.Map(3, "/dev/ttyUSB0");
    map.Map(12, "/dev/pts/7");
    // The result is the link's own path, not its target; ComPortDevice gives the target.
    EXPECT_EQ(ComPortPath(3), (map.Path() / "COM3").string());
    EXPECT_EQ(ComPortPath(12), (map.Path() / "COM12").string());
    // Numbers without a link count from one while the on-board devices count from zero, so 4 gives
    // ttyS3.
    EXPECT_EQ(ComPortPath(1), "/dev/ttyS0");
    EXPECT_EQ(ComPortPath(4), "/dev/ttyS3");
    EXPECT_EQ(ComPortPath(0), "");
    // The order is numeric: sorted as text, COM12 would come before COM3.
    EXPECT_EQ(MappedComPorts(), (std::vector<int>{3, 12}));
}

TEST(PortMap, ADeviceIsNamedByItsLinksTarget) {
    testing_pty::PortMapFolder map;
    map.Map(3, "/dev/ttyUSB0");
    map.Map(5, "../elsewhere/tty");
    EXPECT_EQ(ComPortDevice(3), "/dev/ttyUSB0");
    // A relative target is resolved against the folder holding the link, so ".." leads to the map
    // folder's parent. The target need not exist.
    EXPECT_EQ(ComPortDevice(5), (map.Path().parent_path() / "elsewhere/tty").string());
    EXPECT_EQ(ComPortDevice(4), "/dev/ttyS3");
    EXPECT_EQ(ComPortDevice(0), "");
}

TEST(PortMap, ALabelNamesTheDeviceAndSaysWhenTheMapHasNoLink) {
    testing_pty::PortMapFolder map;
    map.Map(3, "/dev/ttyUSB0");
    map.Map(1, "/dev/ttyS0");  // linked to the device the default would give: still a link
    EXPECT_EQ(ComPortLabel(3), "COM3 (/dev/ttyUSB0)");
    EXPECT_EQ(ComPortLabel(1), "COM1 (/dev/ttyS0)");
    EXPECT_EQ(ComPortLabel(2), "COM2 (/dev/ttyS1; no link in the port map)");
    EXPECT_EQ(ComPortLabel(0), "COM0");
    // The device a caller was told of: the note only where the default device stood in.
    EXPECT_EQ(ComPortLabel(2, "/dev/ttyS1"), "COM2 (/dev/ttyS1; no link in the port map)");
    EXPECT_EQ(ComPortLabel(1, "/dev/ttyS0"), "COM1 (/dev/ttyS0)");
    // The given device differs from the default ttyS1, so the label carries no note although COM2
    // has no link.
    EXPECT_EQ(ComPortLabel(2, "/dev/ttyUSB4"), "COM2 (/dev/ttyUSB4)");
    EXPECT_EQ(ComPortLabel(2, ""), "COM2");
}

TEST(PortMap, OnlyLinksNamedComNumberCount) {
    testing_pty::PortMapFolder map;
    map.Map(2, "/dev/null");
    std::ofstream(map.Path() / "COM5") << "not a link";
    // Each of these three names breaks one rule: a leading zero, no number, and lower case.
    fs::create_symlink("/dev/null", map.Path() / "COM07");
    fs::create_symlink("/dev/null", map.Path() / "COMx");
    fs::create_symlink("/dev/null", map.Path() / "com4");
    EXPECT_EQ(MappedComPorts(), std::vector<int>{2});
    EXPECT_EQ(ComPortPath(5), "/dev/ttyS4");
}

// Puts an environment variable back as it was.
class SavedVariable {
public:
    explicit SavedVariable(const char* name) : name_(name) {
        // The value is copied because later setenv calls may invalidate what getenv returned.
        // `had_` tells a variable set to empty text from one that was not set.
        if (const char* v = std::getenv(name)) value_ = v, had_ = true;
    }
    ~SavedVariable() {
        if (had_) setenv(name_, value_.c_str(), 1); else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object.
    const char* name_;
    std::string value_;
    bool had_ = false;
};

TEST(PortMap, FolderFollowsTheEnvironment) {
    // All three are saved before the first change. The steps below then go from the fallbacks up:
    // HOME counts only without XDG_CONFIG_HOME, and the port map's own variable overrides both.
    SavedVariable ports(kPortMapVariable), config("XDG_CONFIG_HOME"), home("HOME");
    unsetenv(kPortMapVariable);
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(PortMapFolder(), fs::path("/cfg/lintor/ports"));
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(PortMapFolder(), fs::path("/home/u/.config/lintor/ports"));
    setenv(kPortMapVariable, "/elsewhere", 1);
    EXPECT_EQ(PortMapFolder(), fs::path("/elsewhere"));
}

TEST(PortMap, ListsPresentSerialDevicesFromSysfs) {
    testing_pty::TempFolder sys;
    const fs::path root = sys.Path() / "class" / "tty";
    const fs::path usbDevice = sys.Path() / "devices" / "usb1" / "1-1";
    // The USB files lie two levels above the folder that the device link will point to, so the
    // listing has to climb from the link's target to find them.
    fs::create_directories(usbDevice / "1-1:1.0" / "ttyUSB0");
    std::ofstream(usbDevice / "idVendor") << "0403\n";
    std::ofstream(usbDevice / "manufacturer") << "Maker\n";
    std::ofstream(usbDevice / "product") << "Serial Cable\n";
    const fs::path platformDevice = sys.Path() / "devices" / "pnp0" / "00:01";
    fs::create_directories(platformDevice);
    fs::create_directories(sys.Path() / "drivers" / "serial");
    // A device outside USB has no product text; the last part of its driver link, "serial",
    // becomes the description.
    fs::create_directory_symlink(sys.Path() / "drivers" / "serial", platformDevice / "driver");

    fs::create_directories(root / "ttyUSB0");
    fs::create_directory_symlink(usbDevice / "1-1:1.0" / "ttyUSB0", root / "ttyUSB0" / "device");
    fs::create_directories(root / "ttyS0");
    fs::create_directory_symlink(platformDevice, root / "ttyS0" / "device");
    std::ofstream(root / "ttyS0" / "type") << "4\n";
    fs::create_directories(root / "ttyS1");  // a slot without hardware
    // This slot shares its device with ttyS0, so the type file alone decides that it is left out.
    fs::create_directory_symlink(platformDevice, root / "ttyS1" / "device");
    std::ofstream(root / "ttyS1" / "type") << "0\n";
    fs::create_directories(root / "tty1");  // a virtual console: no device

    const auto devices = ListSerialDevices(root);
    // The results come in name order, which the indexes below rely on: ttyS0 before ttyUSB0,
    // though ttyUSB0 was made first.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].node, "ttyS0");
    EXPECT_EQ(devices[0].devicePath, "/dev/ttyS0");
    EXPECT_FALSE(devices[0].usb);
    EXPECT_EQ(devices[0].description, "serial");
    EXPECT_EQ(devices[1].node, "ttyUSB0");
    EXPECT_TRUE(devices[1].usb);
    EXPECT_EQ(devices[1].description, "Maker Serial Cable");
}

}  // namespace
}  // namespace platform
