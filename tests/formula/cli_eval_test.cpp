// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-cli eval, run as a separate program: output forms, "--", and the exit codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/run_command.h"

namespace {

using veltrano::CommandResult;

// Arguments are passed through the shell in single quotes.
CommandResult runCli(const std::string& args) {
    // Program path and arguments are joined into one shell command line. stderr goes to /dev/null,
    // so output holds standard output only.
    return veltrano::runCommand(std::string("'") + VELTRANO_CLI_PATH + "' " + args + " 2>/dev/null");
}

// Every log starts with this banner, so the expected logs below are built by appending to it.
const std::string kBanner =
    " -> [INIT OMNAR BIGINT 10^9]: Avvio pipeline frazionaria generativa a precisione arbitraria.\n";

// Dividing by zero still exits 0. The result is 1/1 with the trigger set and frequency 1.0, and
// the object must hold nothing beyond these five keys.
TEST(CliEval, JsonHasExactlyTheFiveKeys) {
    const CommandResult r = runCli("eval --json '1/0'");
    ASSERT_EQ(r.exitCode, 0);
    const nlohmann::json j = nlohmann::json::parse(r.output);
    ASSERT_EQ(j.size(), 5u);
    EXPECT_EQ(j.at("num"), "1");
    EXPECT_EQ(j.at("den"), "1");
    EXPECT_EQ(j.at("zeroDivTrigger"), true);
    EXPECT_EQ(j.at("frequency"), "1.0");
    EXPECT_EQ(j.at("log"), kBanner +
                               "   [ASSIOMA N : 0 = N]: Divisione per zero intercettata. Registro BigInt preservato.\n");
}

// Placing the formula after -- lets it begin with a minus. The result -4 shows the power is taken
// before the leading minus applies.
TEST(CliEval, FormulaStartingWithMinusAfterDoubleDash) {
    const CommandResult r = runCli("eval --json -- '-2^2'");
    ASSERT_EQ(r.exitCode, 0);
    const nlohmann::json j = nlohmann::json::parse(r.output);
    EXPECT_EQ(j.at("num"), "-4");
    EXPECT_EQ(j.at("den"), "1");
    EXPECT_EQ(j.at("frequency"), "-4.0");
}

// 3.14 * 2 comes back as 157/25 in lowest terms. For Pi only the presence of the full frequency
// line is checked.
TEST(CliEval, HumanReadableOutput) {
    const CommandResult r = runCli("eval '3.14 * 2'");
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output,
              "Numeratore (Num):   157\n"
              "Denominatore (Den): 25\n"
              "Trigger N:0=N:      no\n"
              "Frequenza / Stato:  6.28 Hz\n"
              "Log:\n" +
                  kBanner);
    const CommandResult pi = runCli("eval 'Pi'");
    EXPECT_NE(pi.output.find("Frequenza / Stato:  3.141592653589793238462643383279502884197169399375105820974944592307816406286209 Hz"),
              std::string::npos)
        << pi.output;
}

// A syntax error goes into the log with numerator 0 and exit code 0, not into the exit status.
TEST(CliEval, FaultyFormulaIsNotAFailure) {
    const CommandResult r = runCli("eval --json '2 +'");
    EXPECT_EQ(r.exitCode, 0);
    const nlohmann::json j = nlohmann::json::parse(r.output);
    EXPECT_EQ(j.at("num"), "0");
    EXPECT_EQ(j.at("zeroDivTrigger"), false);
    EXPECT_EQ(j.at("log"), kBanner + "   [ERRORE PARSING OMNAR]: Errore Sintattico: Token imprevisto ''\n");
}

TEST(CliEval, CharactersBeyondAsciiAreAnsweredInBothForms) {
    struct Case {
        const char* formula;
        const char* named;  // as the message names it
    };
    // A valid UTF-8 character is named as written. A byte that is not valid UTF-8, or a control
    // byte, is named as a backslash, x and two hex digits. Both output forms must carry the same
    // message.
    const Case cases[] = {
        {"\xC3\xA8", "\xC3\xA8"},
        {"2 \xC3\x97 3", "\xC3\x97"},
        {"\xFF", "\\xFF"},
        {"1\x01", "\\x01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        const std::string message = std::string("Errore Sintattico: Carattere non valido '") + c.named + "'";
        const CommandResult json = runCli(std::string("eval --json '") + c.formula + "'");
        ASSERT_EQ(json.exitCode, 0);
        EXPECT_EQ(nlohmann::json::parse(json.output).at("log"),
                  kBanner + "   [ERRORE PARSING OMNAR]: " + message + "\n");
        const CommandResult text = runCli(std::string("eval '") + c.formula + "'");
        EXPECT_EQ(text.exitCode, 0);
        EXPECT_NE(text.output.find(message), std::string::npos) << text.output;
    }
}

TEST(CliEval, BadUsageExitsTwo) {
    const std::string tooLong = std::string(4096, '1');
    // No command, no formula, an extra argument, an unknown option or command, and a
    // 4096-character formula all exit 2 with empty output. 4095 characters still exit 0, so the
    // length limit lies between the two.
    for (const std::string& args : std::vector<std::string>{"", "eval", "eval 1 2", "eval --nope 1", "frobnicate 1", "eval " + tooLong}) {
        SCOPED_TRACE(args.substr(0, 30));
        const CommandResult r = runCli(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.output.empty());
    }
    EXPECT_EQ(runCli("eval " + std::string(4095, '1')).exitCode, 0);
    EXPECT_EQ(runCli("eval --help").exitCode, 0);
}

}  // namespace
