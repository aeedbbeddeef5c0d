// The settings dialog's form read into settings: lengths, widths, margins,
// the chosen length that is no longer offered, and the folders.
import { describe, expect, it } from "vitest";
import { parseLengths, settingsFromForm, type SettingsForm } from "../src/app/settings-dialog";
import { defaultSettings } from "../src/settings/defaults";

const form = (more: Partial<SettingsForm> = {}): SettingsForm => ({
  widthPick: "22",
  width: "22",
  lengths: "60, 120",
  pad: true,
  dust: true,
  edge: "0.25",
  gap: "0.25",
  minDpi: "150",
  cuts: false,
  labels: false,
  ...more,
});
const folders = { library: "/Lib", hotFolder: "" };
const stored = () => ({ ...defaultSettings(), library: "/Lib" });

describe("lengths", () => {
  it.each([
    ["60, 120, 60 ,0, abc, 96", [60, 120, 96]],
    ["96 60", [96, 60]],
    ["  72,,\t36.5in , -10, 36.5", [72, 36.5]],
    ["", []],
    ["60, 1e999, Infinity", [60]],
  ])("%j is stored as %j", (text, lengths) => {
    expect(parseLengths(text)).toEqual(lengths);
  });
});

describe("checking the form", () => {
  it.each([
    [{ widthPick: "custom", width: "" }, "The sheet width must be at least 2 inches."],
    [{ widthPick: "custom", width: "1.99" }, "The sheet width must be at least 2 inches."],
    [{ edge: "11" }, "Check the margins."],
    [{ edge: "" }, "Check the margins."],
    [{ gap: "-0.05" }, "Check the margins."],
    [{ widthPick: "custom", width: "2", edge: "1" }, "Check the margins."],
  ])("refuses %j with its message", (f, error) => {
    expect(settingsFromForm(stored(), form(f), folders)).toEqual({ error });
  });

  it("accepts an edge just under half the width and stores every field", () => {
    const r = settingsFromForm({ ...stored(), extra: "kept" }, form({ edge: "10.95", widthPick: "custom", width: "30", pad: false, dust: false, cuts: true, labels: true, minDpi: "200" }), {
      library: "/Shared",
      hotFolder: "/RIP",
    });
    expect(r).toMatchObject({
      libraryChanged: true,
      settings: {
        widthIn: 30,
        edgeIn: 10.95,
        gapIn: 0.25,
        padToLength: false,
        stripDust: false,
        drawCuts: true,
        drawLabels: true,
        minDpi: 200,
        library: "/Shared",
        hotFolder: "/RIP",
        extra: "kept",
      },
    });
  });

  it.each([
    [60, "60, 120", 60],
    [60, "120", 0],
    [60, "", 0],
    [0, "", 0],
    [36, "36.0, 48", 36],
  ])("a chosen length of %i with lengths %j becomes %i", (lengthIn, lengths, after) => {
    const r = settingsFromForm({ ...stored(), lengthIn }, form({ lengths }), folders);
    expect("settings" in r && r.settings.lengthIn).toBe(after);
  });

  it("notes no library change when the same folder is kept", () => {
    expect(settingsFromForm(stored(), form(), folders)).toMatchObject({ libraryChanged: false, settings: { hotFolder: "" } });
  });
});
