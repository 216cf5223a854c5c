// The desktop's tray around the program: a watcher stand-in that takes the icon's
// registration and follows its tooltip, and the icon read and used over the bus as a tray
// host does.
import { execFile, spawn } from "node:child_process";
import { resolve } from "node:path";
import { promisify } from "node:util";
import { BusPeer, ended } from "./busPeer.js";
import { printed } from "./processes.js";
import { until } from "./until.js";

const run = promisify(execFile);
const trayItem = resolve(import.meta.dirname, "../tests/e2e/helpers/tray_item.py");

export class TrayWatcher {
  private constructor(private readonly peer: BusPeer) {}

  static async start(): Promise<TrayWatcher> {
    return new TrayWatcher(await BusPeer.start("status_notifier_watcher.py"));
  }

  /** The bus names that registered an item, in order. */
  registrations(): string[] {
    return this.peer.lines().flatMap((line) => line.match(/^registered (\S+)$/)?.slice(1) ?? []);
  }

  /** Waits for registration number `times`, made by process `pid`; answers its bus name. */
  async untilRegistered(pid: number, times = 1): Promise<string> {
    const services = await until(
      async () => this.registrations(),
      (services) => services.length >= times,
      `registration ${times} with the watcher`,
    );
    const service = services[times - 1]!;
    const owner = await ownerOf(service);
    if (owner !== pid) throw new Error(`${service} belongs to process ${owner}, not ${pid}`);
    return service;
  }

  /** When each NewToolTip of `service` arrived, in nanoseconds on the monotonic clock. */
  tooltipSignals(service: string): bigint[] {
    return this.peer.lines().flatMap((line) => {
      const match = /^new-tooltip (\S+) (\d+)$/.exec(line);
      return match && match[1] === service ? [BigInt(match[2]!)] : [];
    });
  }

  async stop(): Promise<void> {
    await this.peer.stop();
  }
}

/** The process id of the program that owns a bus name. */
export async function ownerOf(service: string): Promise<number> {
  const { stdout } = await run("dbus-send", [
    "--session",
    "--print-reply",
    "--dest=org.freedesktop.DBus",
    "/",
    "org.freedesktop.DBus.GetConnectionUnixProcessID",
    `string:${service}`,
  ]);
  return Number(stdout.match(/uint32 (\d+)/)![1]);
}

async function useItem(service: string, ...action: string[]): Promise<unknown> {
  const { stdout } = await run("/usr/bin/python3", [trayItem, service, ...action]);
  return JSON.parse(stdout);
}

export interface TrayMenuItem {
  id: number;
  label: string;
  enabled: boolean;
}

export function trayProperties(service: string): Promise<Record<string, unknown>> {
  return useItem(service, "properties") as Promise<Record<string, unknown>>;
}

/** The tooltip's title, which is what the tray shows. */
export async function trayTooltip(service: string): Promise<string> {
  const [, , title] = (await trayProperties(service)).ToolTip as [string, unknown, string];
  return title;
}

export function trayMenu(service: string): Promise<TrayMenuItem[]> {
  return useItem(service, "menu") as Promise<TrayMenuItem[]>;
}

export async function clickTrayItem(service: string, label: string): Promise<void> {
  await useItem(service, "click", label);
}

export interface ArmedClick {
  /** Sends the click and waits until it has been sent. */
  click(): Promise<void>;
  /** Ends the helper, whether or not it clicked. */
  release(): Promise<void>;
}

/** Readies a click of the menu item with `label`, looked up beforehand, for a click that must
 * land at a chosen moment. */
export async function armTrayClick(service: string, label: string): Promise<ArmedClick> {
  const child = spawn("/usr/bin/python3", [trayItem, service, "armed", label], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  const output = printed(child);
  const exited = new Promise((resolveExit) => child.once("exit", resolveExit));
  await until(
    async () => output(),
    (text) => text.startsWith("armed\n"),
    `the ${label} item`,
  );
  return {
    click: async () => {
      child.stdin!.write("\n");
      await exited;
    },
    release: () => ended(child),
  };
}
