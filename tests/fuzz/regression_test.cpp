// Every input that a fuzzer ever found a fault with, fed again to its target, and the
// seeds that the build made from the program's own files: the inputs lie under
// tests/fuzz/<target>/, one file each, the seeds in the build's fuzz-seeds/<target>/. A
// target's checks fail the test instead of stopping a fuzzer, and a target without a
// single input fails it too, since it would pass having tried nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/harness.h"

namespace {

std::string currentInput;

void recordFailure(const char* what) { ADD_FAILURE() << currentInput << ": " << what; }

std::vector<std::string> targetNames() {
    std::vector<std::string> names;
    for (const fuzz::Target& target : fuzz::targets()) names.emplace_back(target.name);
    return names;
}

class FuzzRegressions : public testing::TestWithParam<std::string> {};

TEST_P(FuzzRegressions, KeptInputsPassTheirChecks) {
    const fuzz::Target* target = nullptr;
    for (const fuzz::Target& each : fuzz::targets()) {
        if (GetParam() == each.name) target = &each;
    }
    ASSERT_NE(target, nullptr);
    std::vector<std::filesystem::path> inputs;
    for (const std::filesystem::path& directory :
         {std::filesystem::path(KAVIN_SOURCE_DIR) / "tests" / "fuzz" / GetParam(),
          std::filesystem::path(KAVIN_FUZZ_SEEDS) / GetParam()}) {
        if (!std::filesystem::is_directory(directory)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(directory)) inputs.push_back(entry.path());
    }
    ASSERT_FALSE(inputs.empty()) << "no inputs for " << GetParam() << " under tests/fuzz/ or in "
                                 << KAVIN_FUZZ_SEEDS;
    std::sort(inputs.begin(), inputs.end());
    fuzz::setFailureHandler(recordFailure);
    for (const std::filesystem::path& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        currentInput = input.filename().string();
        target->run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    fuzz::setFailureHandler(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions, testing::ValuesIn(targetNames()),
                         [](const testing::TestParamInfo<std::string>& param) { return param.param; });

}  // namespace
