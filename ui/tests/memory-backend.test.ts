import { beforeEach, describe, expect, it, vi } from "vitest";
import { memoryBackend, type MemoryShell } from "../src/backend/memory";
import type { Backend } from "../src/backend/types";
import { errText, isExists } from "../src/app/util";

const LIB = "/Demo Library";
const png = (n: number) => new Uint8Array([0x89, 0x50, 0x4e, 0x47, n]);

function fakeShell(): MemoryShell & { notices: string[]; prompts: string[] } {
  const notices: string[] = [];
  const prompts: string[] = [];
  return {
    notices,
    prompts,
    prompt: (text, value) => (prompts.push(text), value),
    notice: (text) => void notices.push(text),
    showPng: () => undefined,
    choosePngs: async () => [new File([png(1)], "a.png"), new File([png(2)], "b.png")],
    listenDrops: () => undefined,
    listenWindow: () => undefined,
  };
}

let B: Backend;
let shell: ReturnType<typeof fakeShell>;
beforeEach(() => {
  shell = fakeShell();
  B = memoryBackend(shell);
});

const names = async (p: string) => (await B.listDir(p)).map((e) => `${e.name}${e.is_dir ? "/" : ""}`);

describe("the in-memory tree", () => {
  it("starts with an empty Demo Library", async () => {
    expect(B.real).toBe(false);
    expect(await B.paths()).toEqual({ defaultLibrary: LIB, config: "/Config", sep: "/" });
    expect(await B.listDir(LIB)).toEqual([]);
    expect(await B.exists(LIB)).toBe(true);
    expect(await B.exists("/Demo")).toBe(false);
  });

  it("makes the folders above a stored file and lists folders first, then files, in the order made", async () => {
    await B.writeBytes(`${LIB}/Customers/Acme/logo.png`, png(1));
    await B.makeDir(`${LIB}/Order Sheets`);
    await B.writeText(`${LIB}/readme.txt`, "hi");
    await B.makeDir(`${LIB}/Archive/Deep/Er`);
    expect(await B.exists(`${LIB}/Customers`)).toBe(true);
    expect(await B.exists(`${LIB}/Customers/Acme`)).toBe(true);
    expect(await names(LIB)).toEqual(["Customers/", "Order Sheets/", "Archive/", "readme.txt"]);
    const [entry] = await B.listDir(`${LIB}/Customers/Acme`);
    expect(entry).toMatchObject({ name: "logo.png", is_dir: false, size: 5 });
    expect(typeof entry.modified).toBe("number");
    expect(await B.listDir(`${LIB}/`)).toEqual([]);
  });

  it("reads bytes, heads and text, and fails on what is not there", async () => {
    await B.writeBytes("/f.bin", new Uint8Array([1, 2, 3, 4]));
    expect([...(await B.readHead("/f.bin", 2))]).toEqual([1, 2]);
    expect([...(await B.readHead("/f.bin", 99))]).toEqual([1, 2, 3, 4]);
    await expect(B.readBytes("/nope")).rejects.toThrow(/^Can't read \/nope$/);
    await expect(B.readHead("/nope", 1)).rejects.toThrow("Can't read /nope");
    expect(await B.readText("/nope")).toBeNull();
    expect(await B.readText(LIB)).toBeNull();
    await B.writeBytes("/bom.txt", new Uint8Array([0xef, 0xbb, 0xbf, 0x68, 0xff, 0x69]));
    expect(await B.readText("/bom.txt")).toBe("h\uFFFDi");
  });

  it("stores a copy, so later changes to the caller's bytes do not leak in", async () => {
    const bytes = png(7);
    await B.writeBytes("/p.png", bytes);
    bytes[4] = 0;
    expect((await B.readBytes("/p.png"))[4]).toBe(7);
  });

  it("hands out copies on reading: a caller changing the bytes or handing their buffer to a worker leaves the file whole", async () => {
    await B.writeBytes("/c/p.png", png(7));
    const read = await B.readBytes("/c/p.png");
    read[4] = 0;
    structuredClone(read.buffer, { transfer: [read.buffer] }); // what posting to a worker with transfer does
    expect(read.length).toBe(0);
    const head = await B.readHead("/c/p.png", 5);
    head[0] = 0;
    expect([...(await B.readBytes("/c/p.png"))]).toEqual([...png(7)]);
    expect((await B.listDir("/c"))[0]).toMatchObject({ name: "p.png", size: 5 });
  });

  it("refuses new-only writes and copies onto a file with texts isExists recognises", async () => {
    await B.writeText("/c/s.json", "{}");
    await B.writeText("/c/s.json", "[1]"); // not new-only: replaces
    expect(await B.readText("/c/s.json")).toBe("[1]");
    const refusals = await Promise.allSettled([
      B.writeText("/c/s.json", "x", true),
      B.writeBytes("/c/s.json", png(1), true),
      B.copyFile("/c/s.json", "/c/s.json"),
    ]);
    const texts = refusals.map((r) => (r.status === "rejected" ? r.reason : "fulfilled"));
    expect(texts.map(isExists)).toEqual([true, true, true]);
    expect(texts.map(errText)).toEqual(["/c/s.json is already there", "/c/s.json is already there", "/c/s.json already exists"]);
    expect(await B.readText("/c/s.json")).toBe("[1]");
    await expect(B.copyFile("/missing", "/c/t.json")).rejects.toThrow("Can't read /missing");
    await B.copyFile("/c/s.json", "/c/t.json");
    expect(await B.readText("/c/t.json")).toBe("[1]");
  });

  it("renames folders with everything below them, including a change of letter case only", async () => {
    await B.writeBytes(`${LIB}/Customers/acme/a.png`, png(1));
    await B.writeBytes(`${LIB}/Customers/acme/.thumbs/a.png`, png(2));
    await B.writeBytes(`${LIB}/Customers/acme2/b.png`, png(3));
    await B.rename(`${LIB}/Customers/acme`, `${LIB}/Customers/ACME`);
    expect(await names(`${LIB}/Customers`)).toEqual(["ACME/", "acme2/"]);
    expect((await B.readBytes(`${LIB}/Customers/ACME/.thumbs/a.png`))[4]).toBe(2);
    expect(await B.exists(`${LIB}/Customers/acme`)).toBe(false);
    await expect(B.rename(`${LIB}/Customers/ACME`, `${LIB}/Customers/acme2`)).rejects.toThrow(`${LIB}/Customers/acme2 already exists`);
    await B.rename("/nowhere/x", "/elsewhere/y");
    expect(await B.exists("/elsewhere")).toBe(true);
  });

  it("deletes only inside Customers and only what is there", async () => {
    await B.writeBytes(`${LIB}/Customers/Acme/a.png`, png(1));
    await B.writeBytes(`${LIB}/Customers/Acme Two/b.png`, png(1));
    const refused = [
      `${LIB}/Customers`,
      `${LIB}/Customers/`,
      `${LIB}/Customers/Acme/`,
      `${LIB}/Customers//Acme`,
      `${LIB}/Customers/../Order Sheets`,
      `${LIB}/Order Sheets/x.png`,
      `/Other/Customers/Acme`,
    ];
    for (const p of refused) await expect(B.remove(p, LIB), p).rejects.toThrow(`Refusing to delete ${p}`);
    await expect(B.remove(`${LIB}/Customers/Zed`, LIB)).rejects.toThrow(`${LIB}/Customers/Zed isn't there`);
    await B.remove(`${LIB}/Customers/Acme`, LIB);
    expect(await names(`${LIB}/Customers`)).toEqual(["Acme Two/"]);
    expect(await B.exists(`${LIB}/Customers/Acme/a.png`)).toBe(false);
  });

  it("answers pickers and the reveal notice in the demo's own words", async () => {
    expect(await B.pickFolder("Choose the RIP hot folder", "/ignored")).toBe(LIB);
    expect(shell.prompts).toEqual(["Choose the RIP hot folder (a folder path in the demo library)"]);
    expect(await B.pickPngs()).toEqual(["/Picked/a.png", "/Picked/b.png"]);
    expect((await B.readBytes("/Picked/b.png"))[4]).toBe(2);
    await B.reveal("/x/y.png");
    expect(shell.notices).toEqual(["In the desktop app this shows /x/y.png in Finder or File Explorer."]);
  });

  it("stores dropped files under /Picked and hands their paths on", async () => {
    const drops: MemoryShell["listenDrops"] = vi.fn((onFiles) => onFiles([new File([png(9)], "dropped.png")]));
    const mem = memoryBackend({ ...fakeShell(), listenDrops: drops });
    const got = await new Promise<string[]>((resolve) => mem.onDrop(resolve, () => undefined));
    expect(got).toEqual(["/Picked/dropped.png"]);
    expect((await mem.readBytes("/Picked/dropped.png"))[4]).toBe(9);
  });
});
