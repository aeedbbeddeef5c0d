// One Chromium and one static server of the built interface per test file,
// started before its tests and closed after them.
import { afterAll, beforeAll } from "vitest";
import type { Browser } from "playwright-core";
import { launchChromium } from "./browser";
import { serveUi } from "./server";

export interface UiSession {
  browser: Browser;
  url: string;
}

export function useUiSession(): UiSession {
  const session = {} as UiSession;
  let server: Awaited<ReturnType<typeof serveUi>> | undefined;
  beforeAll(async () => {
    server = await serveUi();
    session.url = server.url;
    session.browser = await launchChromium();
  });
  afterAll(async () => {
    await session.browser?.close();
    await server?.close();
  });
  return session;
}
