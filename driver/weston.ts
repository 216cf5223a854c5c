// A Wayland desktop of its own for the tests: weston on its headless backend with Xwayland,
// which runs X11 programs the way a user's Wayland session does. Everything started here is
// ended by pid: weston and what weston spawns (Xwayland among them).
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readlinkSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { descendantsOf, end } from "./processes.js";
import { until } from "./until.js";

const run = promisify(execFile);

// The named Unix sockets the process is connected to: the listening side's path of each
// connection, like a Wayland compositor's socket or an X server's.
export async function connectedSockets(pid: number): Promise<string[]> {
  const own = new Set<string>();
  for (const fd of readdirSync(`/proc/${pid}/fd`)) {
    try {
      const match = readlinkSync(`/proc/${pid}/fd/${fd}`).match(/^socket:\[(\d+)\]$/);
      if (match) own.add(match[1]!);
    } catch {
      // closed meanwhile
    }
  }
  // Columns: Netid State Recv-Q Send-Q Local-Address Local-Inode Peer-Address Peer-Inode
  const { stdout } = await run("ss", ["-x", "-a", "-n", "-H"]);
  const rows = stdout
    .split("\n")
    .map((line) => line.trim().split(/\s+/))
    .filter((fields) => fields.length >= 8);
  return rows
    .filter((fields) => own.has(fields[7]!) && fields[4] !== "*")
    .map((fields) => fields[4]!);
}

export interface Output {
  width: number;
  height: number;
}

export class Weston {
  private constructor(
    private readonly child: ChildProcess,
    readonly runtimeDir: string,
    readonly socket: string,
    // Xwayland's X display, e.g. ":1".
    readonly display: string,
    readonly output: Output,
    readonly log: string[],
  ) {}

  get socketPath(): string {
    return join(this.runtimeDir, this.socket);
  }

  static async start(output: Output = { width: 1280, height: 800 }): Promise<Weston> {
    // Wayland sockets live in XDG_RUNTIME_DIR, which must belong to the user alone; mkdtemp
    // makes it 0700.
    const runtimeDir = mkdtempSync(join(tmpdir(), "kestul-weston-"));
    const socket = `kestul-test-${process.pid}`;
    const child = spawn(
      "weston",
      [
        "--backend=headless-backend.so",
        "--xwayland",
        `--socket=${socket}`,
        "--no-config",
        "--idle-time=0",
        `--width=${output.width}`,
        `--height=${output.height}`,
        "--scale=1",
      ],
      { env: { ...process.env, XDG_RUNTIME_DIR: runtimeDir }, stdio: ["ignore", "pipe", "pipe"] },
    );
    const log: string[] = [];
    const collect = (chunk: Buffer) => log.push(...chunk.toString("utf8").split("\n"));
    child.stdout!.on("data", collect);
    child.stderr!.on("data", collect);
    child.on("error", (error) => log.push(String(error)));
    const weston = (display: string) => new Weston(child, runtimeDir, socket, display, output, log);
    try {
      await until(
        async () => existsSync(join(runtimeDir, socket)),
        (ready) => ready,
        "weston's Wayland socket",
      );
      // Weston opens the X display itself and starts Xwayland on the first connection.
      const display = await until(
        async () => log.join("\n").match(/xserver listening on display (:\d+)/)?.[1] ?? "",
        (found) => found !== "",
        "weston's X display",
      );
      const session = weston(display);
      // A window mapped before weston's window manager runs would not be managed at all.
      await until(
        () => run("xprop", ["-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"]),
        ({ stdout }) => /window id/.test(stdout),
        "weston's X window manager",
      );
      return session;
    } catch (error) {
      await weston("").stop();
      throw new Error(`${String(error)}\nweston's log:\n${log.join("\n")}`);
    }
  }

  // The environment of a program the user starts in this Wayland session.
  environment(extra: Record<string, string> = {}): NodeJS.ProcessEnv {
    const env: NodeJS.ProcessEnv = {
      ...process.env,
      XDG_RUNTIME_DIR: this.runtimeDir,
      WAYLAND_DISPLAY: this.socket,
      DISPLAY: this.display,
      XDG_SESSION_TYPE: "wayland",
    };
    delete env.GDK_BACKEND;
    return { ...env, ...extra };
  }

  async stop(): Promise<void> {
    const pid = this.child.pid;
    if (pid !== undefined) {
      await end(pid, await descendantsOf(pid));
    }
    rmSync(this.runtimeDir, { recursive: true, force: true });
  }
}
