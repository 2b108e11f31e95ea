// SPDX-License-Identifier: GPL-3.0-or-later
// veltrano-cli radar run as a program: its JSON must be the radar lock's result, key for
// key, a faulty formula must be refused as the window refuses it, and its usage errors must
// exit with 2.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "formula/evaluate_formula.h"
#include "radar/radar_lock.h"
#include "radar/scissor_radar.h"
#include "support/run_command.h"

namespace veltrano {
namespace {

// Wraps the argument in single quotes for a POSIX shell and turns each embedded single quote into
// '\'' (close, escaped quote, reopen), so "it's" becomes 'it'\''s' and no argument is split or
// expanded by the shell.
std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Standard output alone, unless `redirect` says otherwise.
CommandResult runCli(const std::vector<std::string>& args, const std::string& redirect = "2>/dev/null") {
    std::string command = quoted(VELTRANO_CLI);
    for (const std::string& a : args) command += " " + quoted(a);
    // The redirection goes after the arguments. With "2>&1 >/dev/null" the order matters: stderr
    // is first pointed at the captured stream, then stdout is discarded, so the captured output
    // holds only the error text.
    return runCommand(command + " " + redirect);
}

// Because ordered_json keeps keys in the order they were parsed, comparing this vector checks both
// which keys the CLI wrote and the order it wrote them in.
std::vector<std::string> keysOf(const nlohmann::ordered_json& j) {
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    return keys;
}

// Top-level fields use EXPECT so every mismatch is reported. Step rows use ASSERT, so the first
// bad row ends the check. num and den are compared as decimal strings, since BigInt values reach
// the JSON as text.
void expectSameAsLibrary(const nlohmann::ordered_json& j, const RadarResult& r) {
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"num", "den", "precision", "numeratorText", "denominatorText",
                                                   "ratioText", "steps"}));
    EXPECT_EQ(j["num"], r.fraction.num.toString());
    EXPECT_EQ(j["den"], r.fraction.den.toString());
    EXPECT_EQ(j["precision"], r.precision);
    EXPECT_EQ(j["numeratorText"], r.numeratorText);
    EXPECT_EQ(j["denominatorText"], r.denominatorText);
    EXPECT_EQ(j["ratioText"], r.ratioText);
    // Checking the size first keeps the loop below from indexing past the end of the JSON array.
    ASSERT_EQ(j["steps"].size(), r.steps.size());
    for (std::size_t i = 0; i < r.steps.size(); ++i) {
        const nlohmann::ordered_json& s = j["steps"][i];
        ASSERT_EQ(keysOf(s), (std::vector<std::string>{"cycle", "numeratorText", "denominatorText", "ratioText",
                                                       "residualText"}));
        ASSERT_EQ(s["cycle"], r.steps[i].cycle);
        ASSERT_EQ(s["numeratorText"], r.steps[i].numeratorText);
        ASSERT_EQ(s["denominatorText"], r.steps[i].denominatorText);
        ASSERT_EQ(s["ratioText"], r.steps[i].ratioText);
        ASSERT_EQ(s["residualText"], r.steps[i].residualText);
    }
}

// Each case builds the expected result by hand. It evaluates the formula, renders it to
// kRadarLockDigits decimals, and runs the radar with the lock's step divisor and recording on. The
// first case gives no --cycles, so 80 is the default the CLI must use.
TEST(CliRadar, FormulaJsonIsTheRadarLockResult) {
    struct Case {
        std::vector<std::string> args;
        const char* formula;
        int cycles;
    };
    const std::vector<Case> cases = {
        {{"radar", "--json", "432 * Phi / rad2"}, "432 * Phi / rad2", 80},
        {{"radar", "--cycles", "300", "--json", "--", "-5 / 3"}, "-5 / 3", 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        const CommandResult run = runCli(c.args);
        ASSERT_EQ(run.exitCode, 0);
        std::string log;
        // The log only collects evaluation messages; its content is not checked.
        const std::string target = evaluateFormula(c.formula, log).toDecimalString(kRadarLockDigits);
        expectSameAsLibrary(nlohmann::ordered_json::parse(run.output),
                            runScissorRadar(target, c.cycles, kRadarLockStepDivisor, true));
    }
}

// The library's verdict with the default cycle count is checked first. The CLI then runs twice:
// once keeping only stdout, which must stay empty, and once keeping only stderr, which must begin
// with that same refusal text.
TEST(CliRadar, FaultyFormulaIsRefusedAsTheWindowRefusesIt) {
    const std::vector<std::vector<std::string>> cases = {
        {"radar", "2 +"},
        {"radar", "--json", "2 +"},
        {"radar", "--cycles", "300", "--json", "432 +* ("},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back() + (args.size() > 2 ? " --json" : ""));
        EXPECT_TRUE(radarLockCheckedFormula(args.back(), kDefaultRadarCycles).refused);
        const CommandResult out = runCli(args);
        EXPECT_EQ(out.exitCode, 1);
        EXPECT_EQ(out.output, "");  // no table and no JSON
        const CommandResult err = runCli(args, "2>&1 >/dev/null");
        EXPECT_EQ(err.exitCode, 1);
        // rfind with start position 0 can only match at the very beginning, so a result of 0 means
        // the output starts with the refusal followed by a newline.
        EXPECT_EQ(err.output.rfind(radarLockCheckedFormula(args.back(), kDefaultRadarCycles).refusal + "\n", 0), 0u)
            << err.output;
        EXPECT_NE(err.output.find("[ERRORE"), std::string::npos) << err.output;
    }
}

// The spaced, comma-separated text must give exactly the run on "494.26". Two decimals need only
// 22 rows (20 - int(2 * -1.15)), so the 80 requested cycles decide the row count.
TEST(CliRadar, TargetRunsOnTheTextItself) {
    const CommandResult run = runCli({"radar", "--json", "--target", " 494 , 26"});
    ASSERT_EQ(run.exitCode, 0);
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(run.output);
    expectSameAsLibrary(j, runScissorRadar("494.26", 80, 10, true));
    EXPECT_EQ(j["steps"].size(), 80u);
}

// With one decimal the minimum is 21 rows, which beats the 10 requested, so row 21 must appear and
// row 22 must not. The fraction is printed unreduced at precision 200, the frequency line with 80
// decimals, and table cells with 40.
TEST(CliRadar, TextOutputShowsFractionTextsAndTable) {
    const CommandResult run = runCli({"radar", "--target", "432.0", "--cycles", "10"});
    ASSERT_EQ(run.exitCode, 0);
    const std::string zeros40(40, '0');
    EXPECT_NE(run.output.find("Frazione (non ridotta): 432" + std::string(200, '0') + " / 1" + std::string(200, '0')),
              std::string::npos);
    EXPECT_NE(run.output.find("Frequenza / Stato:  432." + std::string(80, '0') + " Hz\n"), std::string::npos);
    EXPECT_NE(run.output.find("Ciclo\tNumeratore\tDenominatore\tRapporto (Hz)\tScarto Residuo\n"), std::string::npos);
    EXPECT_NE(run.output.find("\n21\t432." + zeros40 + "\t1." + zeros40 + "\t432." + zeros40 + "\t0." + zeros40 + "\n"),
              std::string::npos);
    EXPECT_EQ(run.output.find("\n22\t"), std::string::npos);
}

TEST(CliRadar, TargetTooCostlyIsStoppedWithAMessage) {
    // 4093 decimals ask for 4726 cycles at 4133 digits. (quoted) keeps std::quoted out.
    std::string target = "3.";
    // The digits follow the fixed pattern (7i + 1) mod 10, giving a long decimal tail of 4093
    // digits.
    for (int i = 0; i < 4093; ++i) target.push_back(static_cast<char>('0' + (i * 7 + 1) % 10));
    const CommandResult run = runCommand(quoted(VELTRANO_CLI) + " radar --target " + (quoted)(target) + " 2>&1");
    EXPECT_EQ(run.exitCode, 1);
    // stderr is merged into the capture here, so the message must be the whole output.
    EXPECT_EQ(run.output, "Errore Sicurezza: Radar a Forbice troppo oneroso (limite di lavoro superato).\n");
}

TEST(CliRadar, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"radar", "--target", "1e18"},            // an exponent is not plain decimal text
        {"radar", "--target", "5-00000000"},      // nor is a stray sign
        {"radar", "--target", "1.2.3"},
        {"radar", "--target", ""},
        {"radar"},                                // neither a formula nor a target
        {"radar", "432", "--target", "432"},      // both
        {"radar", "--cycles", "9", "432"},        // below the panel's 10
        {"radar", "--cycles", "501", "432"},      // above its 500
        {"radar", "--cycles=nan", "432"},         // not a number
        {"radar", "--cycles=-inf", "432"},
        {"radar", std::string(4096, '1')},        // more than the formula field holds
    };
    for (const auto& args : cases) {
        // Only the first 20 characters are used as the trace label, which keeps the 4096-digit
        // case readable. A bare "radar" has no second argument, so it uses args[0].
        SCOPED_TRACE(args.size() > 1 ? args[1].substr(0, 20) : args[0]);
        const CommandResult run = runCli(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.output.empty());
    }
}

}  // namespace
}  // namespace veltrano
