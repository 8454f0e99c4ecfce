// A fresh directory under /tmp for a test, with its DOS name (drive C: is the host's
// root), removed with everything in it when the test ends.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test {

class TemporaryDirectory {
public:
    TemporaryDirectory() {
        char pattern[] = "/tmp/kavin-test-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) host_ = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        if (!host_.empty()) std::filesystem::remove_all(host_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    bool created() const { return !host_.empty(); }
    std::string hostPath(const std::string& name = "") const {
        return name.empty() ? host_ : host_ + "/" + name;
    }
    // The DOS form: C:\tmp\kavin-test-XXXXXX\name.
    std::string dosPath(const std::string& name = "") const {
        std::string path = "C:" + host_;
        for (char& c : path) {
            if (c == '/') c = '\\';
        }
        return name.empty() ? path : path + "\\" + name;
    }

    // Writes bytes as they are; returns the file's DOS path.
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(hostPath(name), std::ios::binary) << bytes;
        return dosPath(name);
    }
    std::string read(const std::string& name) const {
        std::ifstream in(hostPath(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool exists(const std::string& name) const {
        return std::filesystem::exists(hostPath(name));
    }
    // The names in the directory, sorted, each followed by a space.
    std::string listing() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(host_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        std::string joined;
        for (const std::string& name : names) joined += name + " ";
        return joined;
    }

private:
    std::string host_;
};

}  // namespace test
