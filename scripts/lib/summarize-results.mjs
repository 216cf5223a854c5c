// Adds up the results that the suites wrote and prints one line, "N passed, N failed".
// Exits non-zero when anything failed or a suite left no results.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";

const dir = process.argv[2];
let passed = 0;
let failed = 0;
const problems = [];

// Each checker (compiler, formatters, import layers, clang-tidy) counts as one test.
const checkers = ["typescript", "prettier", "imports", "clang-format", "clang-tidy"];
for (const name of checkers) {
  const file = join(dir, `check-${name}.status`);
  if (!existsSync(file)) {
    problems.push(`the ${name} check left no verdict`);
  } else if (readFileSync(file, "utf8").trim() === "passed") {
    passed += 1;
  } else {
    failed += 1;
    console.log(`the ${name} check failed`);
  }
}

const ctestLog = join(dir, "ctest.log");
const ctest = existsSync(ctestLog)
  ? readFileSync(ctestLog, "utf8").match(/tests passed, (\d+) tests failed out of (\d+)/)
  : null;
if (ctest) {
  failed += Number(ctest[1]);
  passed += Number(ctest[2]) - Number(ctest[1]);
} else {
  problems.push("the C++ tests left no summary");
}

for (const suite of ["unit", "service", "e2e"]) {
  const file = join(dir, `${suite}.json`);
  if (!existsSync(file)) {
    problems.push(`the ${suite} tests left no results`);
    continue;
  }
  const report = JSON.parse(readFileSync(file, "utf8"));
  passed += report.numPassedTests;
  failed += report.numFailedTests;
  if (report.numFailedTestSuites > 0 && report.numFailedTests === 0) {
    problems.push(`a ${suite} test file failed to run`);
  }
}

for (const problem of problems) console.log(problem);
console.log(`${passed} passed, ${failed + problems.length} failed`);
process.exit(failed + problems.length > 0 ? 1 : 0);
