// The page's scripts as copied (strip_comments.cmake) against their sources: the same syntax
// tree, positions aside, so that taking the comment lines out took nothing else.
//   node same_syntax.js SOURCE COPY [SOURCE COPY ...]
"use strict";
const acorn = require("acorn");
const fs = require("fs");

const tree = (file) => JSON.stringify(acorn.parse(fs.readFileSync(file, "utf8"), { ecmaVersion: "latest" }),
  (key, value) => (key === "start" || key === "end" ? undefined : value));
const files = process.argv.slice(2);
let failed = 0;
for (let k = 0; k + 1 < files.length; k += 2) {
  const same = tree(files[k]) === tree(files[k + 1]);
  console.log(`${same ? "ok  " : "FAIL"}  ${files[k + 1]}${same ? "" : ": not the syntax of " + files[k]}`);
  if (!same) failed = 1;
}
process.exit(files.length >= 2 && files.length % 2 === 0 ? failed : 2);
