/*
 * Prepares hostile programs for the headless runner and judges what it prints. A fixture source
 * goes through the m68k assembler, linker and objcopy in one shell command, and the caller gets
 * the path of the flat binary. The other helpers wrap a command line to drop root and scan
 * captured output for sanitizer text.
 */
#include "support/hostile_run.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

std::string headless_runner_path() {
    return std::string(KELVO_BINARY_DIR) + "/tools/headless/kelvo2x-headless";
}

std::string assemble_hostile_fixture(const std::string& name) {
    const std::filesystem::path dir =
        std::filesystem::path(KELVO_BINARY_DIR) / "test-fixtures" / "hostile";
    std::filesystem::create_directories(dir);
    const std::string source =
        std::string(KELVO_SOURCE_DIR) + "/tests/hostile/fixtures/" + name + ".s";
    const std::string base = (dir / name).string();
    // Made under a name of this process's own, then moved into place, so that
    // test processes running side by side never read a half-written file.
    const std::string part = base + "." + std::to_string(getpid());
    // Linking with text and entry at 0 makes each offset in the flat binary equal its 68000
    // address. The mv runs only when all three tools succeeded, while the rm runs either way.
    const std::string cmd = "m68k-linux-gnu-as -m68000 --register-prefix-optional -o " + part +
                            ".o " + source + " && m68k-linux-gnu-ld -e 0 -Ttext=0 -o " + part +
                            ".elf " + part + ".o && m68k-linux-gnu-objcopy -O binary " + part +
                            ".elf " + part + ".bin && mv " + part + ".bin " + base +
                            ".bin; rm -f " + part + ".o " + part + ".elf";
    if (std::system(cmd.c_str()) != 0 || !std::filesystem::exists(base + ".bin")) return "";
    return base + ".bin";
}

bool sanitizer_report(const std::string& output) {
    // UndefinedBehaviorSanitizer's error lines say "runtime error:" without naming the sanitizer,
    // so both texts are needed.
    return output.find("Sanitizer") != std::string::npos ||
           output.find("runtime error:") != std::string::npos;
}

std::vector<std::string> as_unprivileged_user(std::vector<std::string> argv) {
    if (geteuid() != 0) return argv;
    const std::string id = std::to_string(UNPRIVILEGED_ID);
    // The "--" ends setpriv's own options, so those in argv reach the wrapped program.
    std::vector<std::string> wrapped = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id,
                                        "--clear-groups", "--"};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}
