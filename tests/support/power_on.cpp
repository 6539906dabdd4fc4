// Every test starts from the machine's power-on state, whatever ran before it
// in the same process.
#include <gtest/gtest.h>

#include "machine/machine.h"

namespace {

class PowerOn : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { machine_power_on(); }
};

const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new PowerOn);
    return true;
}();

}  // namespace
