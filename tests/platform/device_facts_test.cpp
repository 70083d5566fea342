// The Linux readers against small fixture trees built per test, and once against this machine.
#include "platform/device_facts.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>

namespace platform::device {
namespace {
namespace fs = std::filesystem;

// A temporary folder that plays the part of "/" for the readers, which take their root as an
// argument. The building methods return the tree, so calls can be chained, and the folder goes
// away with the object.
class Tree {
public:
    Tree() {
        // mkdtemp writes the chosen name over the X's, so it needs a buffer it may change.
        std::string pattern = (fs::temp_directory_path() / "device-facts-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
    }
    ~Tree() {
        // With an error code remove_all reports a failure there and does not throw, which a
        // destructor must not do.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // A copy would delete the folder while the other object still uses it.
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    const fs::path& root() const { return root_; }
    Tree& file(const fs::path& relative, std::string_view content) {
        fs::create_directories((root_ / relative).parent_path());
        // The temporary stream is closed at the end of the statement, so the content is on disk
        // before a reader looks. Binary mode and string_view keep zero bytes as they are.
        std::ofstream(root_ / relative, std::ios::binary) << content;
        return *this;
    }
    Tree& dir(const fs::path& relative) {
        fs::create_directories(root_ / relative);
        return *this;
    }
    Tree& link(const fs::path& relative, const fs::path& target) {
        fs::create_directories((root_ / relative).parent_path());
        // The target need not exist; a dangling link is fine.
        fs::create_symlink(target, root_ / relative);
        return *this;
    }

private:
    fs::path root_;
};

// The lookup owns its variables and does not touch the real environment. A variable set to empty
// text is returned as such, distinct from one that is absent.
EnvLookup env_of(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
        const auto it = vars.find(std::string(name));
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

TEST(DeviceOsVersion, os_release_names_and_kernel_release) {
    Tree debian;
    debian
        .file("etc/os-release",
              "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n")
        .file("proc/sys/kernel/osrelease", "6.1.0-27-amd64\n");
    // PRETTY_NAME wins over NAME, quotes are removed, and the kernel release loses its newline.
    const OsVersion d = read_os_version(debian.root());
    EXPECT_EQ(d.name, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(d.display_version, "12");
    EXPECT_EQ(d.build, "6.1.0-27-amd64");

    // A rolling distribution with its file only under /usr/lib.
    Tree arch;
    arch.file("usr/lib/os-release", "NAME=\"Arch Linux\"\nBUILD_ID=rolling\n");
    // Without PRETTY_NAME the NAME is used, and without VERSION_ID the BUILD_ID. There is no
    // kernel file, so the build stays empty.
    const OsVersion a = read_os_version(arch.root());
    EXPECT_EQ(a.name, "Arch Linux");
    EXPECT_EQ(a.display_version, "rolling");
    EXPECT_FALSE(a.build);

    Tree bare;
    // The file exists but gives no name, which leads to the same fallback as having no file at
    // all.
    bare.file("etc/os-release", "ID=custom\n");
    EXPECT_EQ(read_os_version(bare.root()).name, "Linux");

    Tree none;
    none.file("proc/sys/kernel/ostype", "Linux\n");
    const OsVersion n = read_os_version(none.root());
    EXPECT_EQ(n.name, "Linux");
    EXPECT_FALSE(n.display_version);
}

TEST(DeviceLocaleAndZone, environment_first_then_localtime_then_timezone_file) {
    // LC_ALL goes before LANG, the encoding is dropped and the underscore becomes a hyphen.
    EXPECT_EQ(read_locale(env_of({{"LC_ALL", "pt_BR.UTF-8"}, {"LANG", "en_US.UTF-8"}})), "pt-BR");
    // An empty LC_ALL counts as unset, so LANG decides.
    EXPECT_EQ(read_locale(env_of({{"LC_ALL", ""}, {"LANG", "fr_FR.UTF-8"}})), "fr-FR");
    // C names no language, so there is no locale to report.
    EXPECT_FALSE(read_locale(env_of({{"LANG", "C.UTF-8"}})));
    EXPECT_FALSE(read_locale(env_of({})));

    Tree tree;
    // The link's target is not in the tree, so the zone has to come from the link's own text, the
    // part after zoneinfo/. The second file names another zone to show which source won.
    tree.link("etc/localtime", "../usr/share/zoneinfo/America/Sao_Paulo").file("etc/timezone", "Europe/Lisbon\n");
    EXPECT_EQ(read_time_zone(tree.root(), env_of({})), "America/Sao_Paulo");
    // TZ goes before the files, and its leading colon is dropped.
    EXPECT_EQ(read_time_zone(tree.root(), env_of({{"TZ", ":Asia/Tokyo"}})), "Asia/Tokyo");
    EXPECT_EQ(read_time_zone(tree.root(), env_of({{"TZ", "/usr/share/zoneinfo/Europe/Paris"}})), "Europe/Paris");
    // A path outside zoneinfo names no zone, so the reader goes on to the localtime link.
    EXPECT_EQ(read_time_zone(tree.root(), env_of({{"TZ", "/somewhere/else"}})), "America/Sao_Paulo");

    // A copied (not linked) localtime leaves the Debian zone file.
    Tree copied;
    copied.file("etc/localtime", "TZif2...").file("etc/timezone", "Europe/Lisbon\n");
    EXPECT_EQ(read_time_zone(copied.root(), env_of({})), "Europe/Lisbon");
    Tree empty;
    EXPECT_FALSE(read_time_zone(empty.root(), env_of({})));
}

TEST(DeviceEnvironment, snapshot_keeps_the_values_of_the_moment_it_was_taken) {
    const char* saved = ::getenv("TZ");
    // Copied at once, because the setenv below may invalidate the pointer from getenv.
    const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("TZ", "Asia/Tokyo", 1);
    // Taken between the two setenv calls: it must keep the first value while process_environment
    // sees the second.
    const EnvLookup snapshot = environment_snapshot();
    ::setenv("TZ", "Europe/Paris", 1);
    EXPECT_EQ(snapshot("TZ"), "Asia/Tokyo");
    EXPECT_EQ(process_environment()("TZ"), "Europe/Paris");
    EXPECT_FALSE(snapshot("PATH")) << "only the variables the readers consult are kept";
    // TZ belongs to the whole process, so it is put back, or removed if it was not set. The checks
    // above are EXPECTs, which do not leave the test before this point.
    if (before) {
        ::setenv("TZ", before->c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
}

// Two packages of two cores with two threads each; cpu7 is offline.
void two_by_two_smt(Tree& t) {
    // The range includes both ends, so seven threads are online.
    t.file("sys/devices/system/cpu/online", "0-6\n");
    // Entry i is the list for cpu i. Both threads of a core give the same text, so eight entries
    // hold four distinct cores.
    const char* cores[] = {"0,4", "1,5", "2,6", "3,7", "0,4", "1,5", "2,6", "3,7"};
    for (int cpu = 0; cpu < 8; ++cpu) {
        t.file("sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/core_cpus_list",
               std::string(cores[cpu]) + "\n");
    }
    // The model name speaks of six cores, unlike the topology, so a count taken from the name
    // would show.
    t.file("proc/cpuinfo", "processor\t: 0\nmodel name\t: AMD Ryzen 5 5600X 6-Core Processor\n");
}

TEST(DeviceCpu, sysfs_topology_counts_online_threads_and_distinct_cores) {
    Tree tree;
    two_by_two_smt(tree);
    const CpuFacts cpu = read_cpu_facts(tree.root());
    EXPECT_EQ(cpu.name, "AMD Ryzen 5 5600X 6-Core Processor");
    EXPECT_EQ(cpu.threads, 7u);
    // cpu7 is offline, but cpu3 belongs to the same core "3,7" and keeps it in the count.
    EXPECT_EQ(cpu.cores, 4u);
}

TEST(DeviceCpu, without_topology_files_cpuinfo_counts) {
    Tree tree;
    // cpufreq begins like a processor's folder but must not be counted as one.
    tree.dir("sys/devices/system/cpu/cpu0").dir("sys/devices/system/cpu/cpu1").dir("sys/devices/system/cpu/cpufreq");
    tree.file("proc/cpuinfo",
              "processor\t: 0\nphysical id\t: 0\ncore id\t: 0\n\nprocessor\t: 1\nphysical id\t: 0\ncore id\t: 0\n");
    const CpuFacts cpu = read_cpu_facts(tree.root());
    EXPECT_EQ(cpu.threads, 2u);
    // Both processors share physical id 0 and core id 0, so they are two threads of one core.
    EXPECT_EQ(cpu.cores, 1u);
    EXPECT_FALSE(cpu.name);

    // With nothing to read, the counts are absent rather than zero.
    Tree nothing;
    const CpuFacts none = read_cpu_facts(nothing.root());
    EXPECT_FALSE(none.threads);
    EXPECT_FALSE(none.cores);
}

TEST(DeviceMemory, meminfo_total) {
    Tree tree;
    tree.file("proc/meminfo", "MemTotal:        8039420 kB\nMemFree:  1 kB\n");
    // The kB of meminfo are units of 1024 bytes: 8039420 x 1024 = 8232366080, which needs more
    // than 32 bits.
    EXPECT_EQ(read_ram_total_bytes(tree.root()), 8039420ull * 1024);
    Tree none;
    EXPECT_FALSE(read_ram_total_bytes(none.root()));
}

TEST(DeviceDisk, serial_of_the_first_physical_fixed_drive) {
    Tree tree;
    // loop0 comes first by name but has no device entry, so nvme0n1 is the first physical drive.
    // Its serial is trimmed of spaces, and sda's is never reached.
    tree.file("sys/block/loop0/removable", "0\n")  // virtual: no device
        .dir("sys/block/nvme0n1/device")
        .file("sys/block/nvme0n1/removable", "0\n")
        .file("sys/block/nvme0n1/device/serial", "  S4EWNX0N123456   \n")
        .dir("sys/block/sda/device")
        .file("sys/block/sda/device/serial", "SDA-SERIAL\n")
        .dir("sys/block/sr0/device")
        .file("sys/block/sr0/removable", "1\n");
    EXPECT_EQ(read_disk_serial(tree.root()), "S4EWNX0N123456");

    // A SATA disk: no serial attribute, the VPD page and the udev record have it.
    Tree sata;
    // The length is given because the text holds zero bytes, at which a plain literal would stop.
    // The fourth byte, 0x0a, is the length of what follows: two spaces and eight characters.
    const std::string page = std::string("\0\x80\0\x0a", 4) + "  WD-WX123";
    sata.dir("sys/block/sda/device").file("sys/block/sda/device/vpd_pg80", page);
    EXPECT_EQ(read_disk_serial(sata.root()), "WD-WX123");
    Tree udev;
    // The number in the dev file, 8:0, leads to the record b8:0. There the short serial is
    // preferred to the one that includes the model.
    udev.dir("sys/block/sda/device")
        .file("sys/block/sda/dev", "8:0\n")
        .file("run/udev/data/b8:0", "E:ID_SERIAL=ST1000_Z1D2\nE:ID_SERIAL_SHORT=Z1D2\n");
    EXPECT_EQ(read_disk_serial(udev.root()), "Z1D2");

    // The first physical drive decides even when it has no serial.
    Tree silent;
    // Falling through to sdb would report a different drive's serial as that of the first.
    silent.dir("sys/block/sda/device").dir("sys/block/sdb/device").file("sys/block/sdb/device/serial", "LATER\n");
    EXPECT_FALSE(read_disk_serial(silent.root()));
}

TEST(DeviceFirmware, smbios_table_first_then_product_uuid) {
    std::string table = std::string("\x01\x1b\x01\x00\x01\x02\x03\x04", 8);
    // The bytes run 00, 11, 22 up to FF, so each one's place can be recognised in the result.
    for (int i = 0; i < 16; ++i) table += static_cast<char>(0x11 * i);
    // Eight bytes plus sixteen make 24; three zeros bring it to 27, the 0x1b given in the second
    // byte.
    table.resize(27, '\0');
    table += std::string("\0\0\x7f\x04\0\0\0\0", 8);
    Tree both;
    both.file("sys/firmware/dmi/tables/DMI", table)
        .file("sys/class/dmi/id/product_uuid", "ffffffff-0000-0000-0000-000000000001\n");
    // The first three groups are stored low byte first: 00 11 22 33 reads as 33221100. The last
    // two keep their order. The other file holds a different value, which shows that the table
    // won.
    EXPECT_EQ(read_system_uuid(both.root()), "33221100-5544-7766-8899-AABBCCDDEEFF");

    Tree sysfs;
    sysfs.file("sys/class/dmi/id/product_uuid", "4c4c4544-0042-3510-8052-b4c04f4e3132\n");
    // The text form is already in reading order, so only the letters change to upper case.
    EXPECT_EQ(read_system_uuid(sysfs.root()), "4C4C4544-0042-3510-8052-B4C04F4E3132");
    // All zeros and all F's are well-formed but mean that no UUID was set, so they count as absent
    // like the malformed text.
    for (const char* unset :
         {"00000000-0000-0000-0000-000000000000", "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", "not-a-uuid"}) {
        Tree t;
        t.file("sys/class/dmi/id/product_uuid", unset);
        EXPECT_FALSE(read_system_uuid(t.root())) << unset;
    }
}

// Writes the attributes of one network interface. The device entry is what marks an adapter as
// physical.
void net(Tree& t, const std::string& name, int index, int type, bool device, const char* state, const char* address,
         bool wireless = false) {
    const fs::path dev = fs::path("sys/class/net") / name;
    t.file(dev / "ifindex", std::to_string(index) + "\n").file(dev / "type", std::to_string(type) + "\n");
    t.file(dev / "operstate", std::string(state) + "\n").file(dev / "address", std::string(address) + "\n");
    if (device) t.dir(dev / "device");
    if (wireless) t.dir(dev / "wireless");
}

TEST(DeviceNetwork, first_physical_adapter_that_is_up_in_interface_order) {
    Tree tree;
    net(tree, "lo", 1, 772, false, "unknown", "00:00:00:00:00:00");
    net(tree, "docker0", 2, 1, false, "up", "02:42:ac:11:00:01");  // bridge: no device
    net(tree, "enp3s0", 3, 1, true, "down", "00:1a:2b:3c:4d:5e");
    net(tree, "wlp2s0", 5, 1, true, "up", "a4:bb:6d:0e:1f:c2", true);
    // Up and physical like wlp2s0, so only ordering by ifindex 5 before 9, not by name, gives the
    // expected address.
    net(tree, "aaa-late", 9, 1, true, "up", "11:22:33:44:55:66");  // first by name, last by index
    EXPECT_EQ(read_mac_address(tree.root()), "A4:BB:6D:0E:1F:C2");

    Tree none;
    net(none, "lo", 1, 772, false, "unknown", "00:00:00:00:00:00");
    // Physical and up, but of type 32 with a twenty-byte address, so it is not taken.
    net(none, "ib0", 2, 32, true, "up", "80:00:02:08:fe:80:00:00:00:00:00:00:00:02:c9:03:00:0a:bc:de");
    EXPECT_FALSE(read_mac_address(none.root()));
}

// Revision and subsystem are the same for every device, so the expected ids differ only in vendor
// and device.
void pci(Tree& t, const std::string& slot, const char* cls, const char* vendor, const char* device,
         const char* driver) {
    const fs::path dev = fs::path("sys/bus/pci/devices") / slot;
    t.file(dev / "class", std::string(cls) + "\n").file(dev / "vendor", std::string(vendor) + "\n");
    t.file(dev / "device", std::string(device) + "\n").file(dev / "revision", "0xa1\n");
    t.file(dev / "subsystem_vendor", "0x1043\n").file(dev / "subsystem_device", "0x87c1\n");
    t.file(dev / "uevent", std::string("DRIVER=") + driver + "\nPCI_CLASS=30000\n");
}

TEST(DeviceDisplayAdapters, pci_class_03_devices_in_slot_order) {
    Tree tree;
    // Added out of slot order, so the result shows whether the reader sorts.
    pci(tree, "0000:01:00.0", "0x030000", "0x10de", "0x2484", "nvidia");
    pci(tree, "0000:00:02.0", "0x030000", "0x8086", "0x9bc4", "i915");
    pci(tree, "0000:00:1f.3", "0x040380", "0x8086", "0x02c8", "snd_hda_intel");  // audio
    // Class 03 with another subclass still counts as a display adapter.
    pci(tree, "0000:03:00.0", "0x038000", "0x1002", "0x73bf", "amdgpu");
    tree.file("sys/bus/pci/devices/0000:03:00.0/mem_info_vram_total", "17163091968\n");
    tree.file("sys/module/nvidia/version", "550.54.14\n");
    // The tab makes 2484 a device of the vendor above it. Intel's device and the whole 1002 vendor
    // are left out to exercise the fallbacks.
    tree.file("usr/share/misc/pci.ids",
              "10de  NVIDIA Corporation\n\t2484  GA104 [GeForce RTX 3070]\n8086  Intel Corporation\n");

    const auto adapters = read_display_adapters(tree.root());
    ASSERT_EQ(adapters.size(), 3u);
    // The vendor is known but the device is not, so the ids stand in for its name. The longer id
    // puts the subsystem device before its vendor: 87c1, then 1043.
    EXPECT_EQ(adapters[0],
              (DisplayAdapterInfo{"Intel Corporation 8086:9bc4", std::nullopt, "8086:9bc4:87c11043:a1", std::nullopt}));
    EXPECT_EQ(adapters[1], (DisplayAdapterInfo{"NVIDIA Corporation GA104 [GeForce RTX 3070]", "550.54.14",
                                               "10de:2484:87c11043:a1", std::nullopt}));
    // Neither name is known, so the ids alone are the name. The memory is in units of 1048576
    // bytes: 17163091968 / 1048576 = 16368.
    EXPECT_EQ(adapters[2], (DisplayAdapterInfo{"1002:73bf", std::nullopt, "1002:73bf:87c11043:a1", 16368}));
}

TEST(DeviceDiskFree, free_space_of_an_existing_folder_only) {
    Tree tree;
    EXPECT_TRUE(read_disk_free_bytes(tree.root()));
    EXPECT_FALSE(read_disk_free_bytes(tree.root() / "missing"));
}

TEST(DeviceDisplayMode, no_display_server_means_no_mode) {
    EXPECT_FALSE(read_display_mode(env_of({})));
    // A display that is named but cannot be opened gives no mode, the same as no display at all.
    EXPECT_FALSE(read_display_mode(env_of({{"DISPLAY", ":9999"}})));
}

// A private X server on a display number it picks itself, stopped with the test.
class Xvfb {
public:
    // Starts the server as a child process and waits until it has written its display number to
    // the pipe. On failure display() stays empty.
    Xvfb() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            // The child's end of the pipe stays open across exec, so its number can be passed as
            // an argument.
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // The parent has closed its own write end, so if the server never starts, the read below
        // meets the end of the pipe and does not hang.
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
        // The guard matters: kill with -1 would signal every process the user may reach. The wait
        // afterwards leaves no zombie behind.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Two copies would both stop and wait for the same process.
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

TEST(DeviceDisplayMode, current_mode_of_the_x_server) {
    Xvfb server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    const auto mode = read_display_mode(env_of({{"DISPLAY", server.display()}}));
    ASSERT_TRUE(mode);
    // The size given to -screen when the server was started.
    EXPECT_EQ(mode->width, 1280u);
    EXPECT_EQ(mode->height, 1024u);
}

// Values differ from machine to machine, so only their presence and plausible ranges are checked.
TEST(DeviceFactsOnThisMachine, what_every_linux_machine_offers) {
    const DeviceFacts facts = read_device_facts();
    ASSERT_TRUE(facts.os.name);
    EXPECT_FALSE(facts.os.name->empty());
    EXPECT_TRUE(facts.os.build) << "the kernel release";
    ASSERT_TRUE(facts.cpu.threads);
    EXPECT_GE(*facts.cpu.threads, 1u);
    // Cores may be unknown. When both are given, each core has at least one thread.
    if (facts.cpu.cores) {
        EXPECT_LE(*facts.cpu.cores, *facts.cpu.threads);
    }
    ASSERT_TRUE(facts.ram_total_bytes);
    EXPECT_GT(*facts.ram_total_bytes, 0u);
    EXPECT_TRUE(facts.disk_free_bytes) << "the program's own folder exists";
}

}  // namespace
}  // namespace platform::device
