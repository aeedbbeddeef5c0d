// Bringing the sheet's design facts up to date: one disk look-up per design
// per period, gone files lose their facts, and failures stay silent.
import { beforeEach, describe, expect, it } from "vitest";
import type { DirEntry } from "../src/backend/types";
import type { DesignFacts } from "../src/app/facts";
import { checked, loadFillerLibraryWith, sheetInfosWith, type InfoDeps } from "../src/app/sheet-infos";

const entry = (name: string, is_dir = false): DirEntry => ({ name, is_dir, size: 10, modified: 5 });
const facts = (more: Partial<DesignFacts> = {}): DesignFacts => ({ v: 3, size: 10, modified: 5, w: 1, h: 1, dpi: 300, ...more });

function fakeDeps(meta: Record<string, Record<string, DesignFacts>>, disk: Record<string, DirEntry[] | Error>) {
  const log: string[] = [];
  const deps: InfoDeps = {
    loadMeta: async (c) => ({ files: (meta[c] ??= {}) }),
    infoOf: (c, f) => meta[c]?.[f],
    async ensureInfo(c, e, changed) {
      log.push(`ensure ${c} / ${e.file} ${e.size} ${e.modified}`);
      if (!meta[c][e.file]) {
        meta[c][e.file] = facts();
        changed.yes = true;
      }
    },
    markMeta: (c, f) => log.push(`mark ${c} / ${f}`),
    async saveMeta(c) {
      log.push(`save ${c}`);
      if (c === "Broken") throw new Error("read-only");
    },
    async listDir(path) {
      log.push(`list ${path}`);
      const d = disk[path];
      if (d instanceof Error) throw d;
      return d ?? [];
    },
    customerDir: (c) => c,
  };
  return { deps, log };
}

beforeEach(() => checked.clear());

describe("sheetInfos", () => {
  it("looks each design up once per period and drops the facts of gone files", async () => {
    const meta = { Acme: { "logo.png": facts(), "gone.png": facts() }, Beta: { "new.png": facts({ error: "bad" }) } };
    const { deps, log } = fakeDeps(meta, { Acme: [entry("logo.png"), entry("gone.png", true)], Beta: [entry("new.png"), entry("Other.png")] });
    const items = [
      { customer: "Acme", file: "logo.png", qty: 1 },
      { customer: "Acme", file: "gone.png", qty: 1 },
      { customer: "Beta", file: "new.png", qty: 1 },
    ];
    await sheetInfosWith(items, deps);
    expect(log).toEqual([
      "list Acme",
      "ensure Acme / logo.png 10 5",
      "list Acme", // a folder of that name is not the design
      "mark Acme / gone.png",
      "list Beta",
      "ensure Beta / new.png 10 5",
      "save Acme",
    ]);
    expect(Object.keys(meta.Acme)).toEqual(["logo.png"]);
    expect([...checked]).toEqual(["Acme / logo.png", "Beta / new.png"]);

    // Within the period only the design whose facts hold an error is looked up again.
    log.length = 0;
    await sheetInfosWith(items, deps);
    expect(log).toEqual(["list Acme", "list Beta", "ensure Beta / new.png 10 5"]);

    // Emptying the set (the refresh on return) compares every design again.
    checked.clear();
    log.length = 0;
    await sheetInfosWith(items.slice(0, 1), deps);
    expect(log).toEqual(["list Acme", "ensure Acme / logo.png 10 5"]);
  });

  it("swallows listing and saving failures and goes on with the next item", async () => {
    const meta = { Broken: { "a.png": facts() }, Acme: {} };
    const { deps, log } = fakeDeps(meta, { Broken: [], Acme: new Error("offline") });
    await sheetInfosWith(
      [
        { customer: "Acme", file: "x.png", qty: 1 },
        { customer: "Broken", file: "a.png", qty: 1 },
      ],
      deps,
    );
    expect(log).toEqual(["list Acme", "list Broken", "mark Broken / a.png", "save Broken"]);
  });

  it("loads every listed customer's facts in turn, going past failures", async () => {
    const seen: string[] = [];
    await loadFillerLibraryWith([{ name: "A" }, { name: "B" }, { name: "C" }], {
      async loadMeta(c) {
        seen.push(c);
        if (c === "B") throw new Error("unreadable");
        return { files: {} };
      },
    });
    expect(seen).toEqual(["A", "B", "C"]);
  });
});
