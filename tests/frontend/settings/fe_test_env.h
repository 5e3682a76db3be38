#pragma once
// A scratch world for the settings, profile and ROM tests: a fresh context,
// a temporary folder tree, and the log captured to a file in it.  Names in
// the tree are spelt with '/', which path() writes as the program does.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/fe_context.h"
#include "frontend/platform/fe_platform.h"
#include "tests/support/test_host.h"

struct fe_test_env {
    std::string root;

    fe_test_env() {
        root = test_temp_dir("fe_test_");
        ini_clear(&g_fe.settings_store);
        memset(&g_fe, 0, sizeof g_fe);
        log_open(path("test.log").c_str());
    }
    ~fe_test_env() {
        log_close();
        ini_clear(&g_fe.settings_store);
        test_remove_tree(root);
    }

    std::string path(const std::string &rel) const { return test_join(root, test_native(rel)); }

    void write(const std::string &rel, const std::string &text) const {
        std::filesystem::create_directories(test_fs_path(path(rel)).parent_path());
        std::ofstream f(test_fs_path(path(rel)), std::ios::binary);
        f << text;
    }

    std::string read(const std::string &rel) const {
        std::ifstream f(test_fs_path(path(rel)), std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    // Log lines so far, without their "[HH:MM:SS] " stamp.
    std::vector<std::string> log_lines() const {
        std::vector<std::string> out;
        std::ifstream f(test_fs_path(path("test.log")));
        std::string line;
        while (std::getline(f, line)) out.push_back(line.size() > 11 ? line.substr(11) : line);
        return out;
    }

    bool logged(const std::string &line) const {
        for (const std::string &l : log_lines())
            if (l == line) return true;
        return false;
    }

    // The adapter copy the frontend works on, as the entries set it up.
    static void use_adapter(const fe_adapter &a, const fe_app *app = nullptr, int32_t version = 0) {
        g_fe.adapter_copy = a;
        g_fe.adapter = &g_fe.adapter_copy;
        g_fe.app = app;
        g_fe.current_version = version;
    }
};

// Sets an environment variable for one scope and puts the old value back.
struct scoped_env {
    std::string name;
    bool had;
    std::string old;
    scoped_env(const char *n, const char *value) : name(n) {
        const char *o = getenv(n);
        had = o != nullptr;
        if (o) old = o;
        test_setenv(n, value);
    }
    ~scoped_env() { test_setenv(name.c_str(), had ? old.c_str() : nullptr); }
};
