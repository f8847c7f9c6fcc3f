// Runs the package's polkit rule against the actions the monitor uses and a
// few it must not get, as polkitd would (its rules are plain ECMAScript 5).
//   node tests/packaging/polkit-rules-check.js packaging/50-moldmonitor.rules
"use strict";
const fs = require("fs");
const vm = require("vm");
const rules = [];
const polkit = {
    Result: { YES: "yes", NO: "no", NOT_HANDLED: null },
    addRule: (rule) => rules.push(rule),
};
vm.runInNewContext(fs.readFileSync(process.argv[2], "utf8"), { polkit });
const decide = (id, user) => {
    for (const rule of rules) {
        const result = rule({ id }, { user });
        if (result !== null && result !== undefined)
            return result;
    }
    return "not handled";
};
const cases = [
    ["org.freedesktop.udisks2.filesystem-mount", "moldmonitor", "yes"],
    ["org.freedesktop.udisks2.filesystem-mount-other-seat", "moldmonitor", "yes"],
    ["org.freedesktop.timedate1.set-time", "moldmonitor", "yes"],
    ["org.freedesktop.login1.power-off", "moldmonitor", "yes"],
    ["org.freedesktop.login1.reboot-multiple-sessions", "moldmonitor", "yes"],
    ["org.freedesktop.udisks2.filesystem-mount-system", "moldmonitor", "not handled"],
    ["org.freedesktop.udisks2.encrypted-unlock-system", "moldmonitor", "not handled"],
    ["org.freedesktop.systemd1.manage-units", "moldmonitor", "not handled"],
    ["org.freedesktop.timedate1.set-timezone", "moldmonitor", "not handled"],
    ["org.freedesktop.login1.power-off", "operator", "not handled"],
];
let failed = 0;
for (const [id, user, expected] of cases) {
    const got = decide(id, user);
    if (got !== expected) {
        console.log(`FAIL ${user} ${id}: ${got}, expected ${expected}`);
        failed++;
    }
}
console.log(failed ? `${failed} failed` : `all ${cases.length} passed`);
process.exit(failed ? 1 : 0);
