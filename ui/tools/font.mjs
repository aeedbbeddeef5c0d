// The wordmark font: only the letters of "korvu" from Plus Jakarta Sans, all
// weights 200 to 800 in one variable file, with the font's licence beside it.
// `put` takes paths relative to the build folder, whose assets folder is `assets`.
// The npm package ships static weights only, so each weight is cut with
// pyftsubset and the cuts are joined into one variable font by fontTools'
// varLib (wordmark_font.py). Skipped when the output is newer than its inputs.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const pkg = join(here, "../../node_modules/@fontsource/plus-jakarta-sans");
const WEIGHTS = [200, 300, 400, 500, 600, 700, 800];
const OUT = "plus-jakarta-sans-wordmark.ttf";

function which(name) {
  for (const dir of (process.env.PATH ?? "").split(delimiter)) {
    if (dir && existsSync(join(dir, name))) return join(dir, name);
  }
  throw new Error(`${name} not found: install fonttools (scripts/install-deps)`);
}

// pyftsubset's own interpreter is the one that has fontTools (a python3
// earlier on PATH may not).
function fontPython(pyftsubset) {
  const first = readFileSync(pyftsubset, "utf8").split("\n", 1)[0];
  return first.startsWith("#!") ? first.slice(2).trim().split(/\s+/) : ["python3"];
}

export async function make(assets, put) {
  put("assets/OFL-PlusJakartaSans.txt", readFileSync(join(pkg, "LICENSE")));
  const sources = WEIGHTS.map((w) => join(pkg, `files/plus-jakarta-sans-latin-${w}-normal.woff2`));
  const out = join(assets, OUT);
  const inputs = [...sources, join(here, "wordmark_font.py"), fileURLToPath(import.meta.url)];
  if (existsSync(out) && inputs.every((f) => statSync(f).mtimeMs <= statSync(out).mtimeMs)) return;

  const pyftsubset = which("pyftsubset");
  const tmp = mkdtempSync(join(tmpdir(), "korvu-font-"));
  try {
    const masters = WEIGHTS.map((w, i) => {
      const cut = join(tmp, `${w}.ttf`);
      execFileSync(pyftsubset, [sources[i], "--text=korvu", "--layout-features=*", `--output-file=${cut}`, "--flavor="], { stdio: "inherit" });
      return `${w}:${cut}`;
    });
    const joined = join(tmp, OUT);
    const [python, ...pyArgs] = fontPython(pyftsubset);
    execFileSync(python, [...pyArgs, join(here, "wordmark_font.py"), joined, ...masters], { stdio: "inherit" });
    put(`assets/${OUT}`, readFileSync(joined));
  } finally {
    rmSync(tmp, { recursive: true, force: true });
  }
}
