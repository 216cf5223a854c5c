// The page is granted exactly the commands it calls. The build writes the page's command
// client from the host's declarations, holding only the commands that the host grants the
// page; the page must type-check against it (so it calls nothing else, with no other
// argument), and its own code must use every command in it, as the TypeScript compiler
// resolves the page's names.
import { join, relative, resolve } from "node:path";
import ts from "typescript";
import { beforeAll, describe, expect, it } from "vitest";

const root = resolve(import.meta.dirname, "../../..");
const pageDir = join(root, "interface");
const clientPath = join(pageDir, "host/commands.ts");

let program: ts.Program;

beforeAll(() => {
  const config = ts.readConfigFile(join(root, "tsconfig.json"), (path) => ts.sys.readFile(path));
  const { options } = ts.parseJsonConfigFileContent(config.config, ts.sys, root);
  // What the bundle holds: everything the entry point reaches, and the build's defines.
  program = ts.createProgram({
    rootNames: [join(pageDir, "main.ts"), join(pageDir, "buildDefines.d.ts")],
    options: { ...options, noEmit: true },
  });
}, 120_000);

function pageFiles(): ts.SourceFile[] {
  return program
    .getSourceFiles()
    .filter((file) => !file.isDeclarationFile && file.fileName.startsWith(pageDir + "/"));
}

// The exports of the client that the page's code names outside import declarations.
function usedExports(exported: Set<ts.Symbol>): Set<string> {
  const checker = program.getTypeChecker();
  const used = new Set<string>();
  const visit = (node: ts.Node): void => {
    if (ts.isImportDeclaration(node)) return; // importing a command is not calling it
    if (ts.isIdentifier(node)) {
      let symbol = checker.getSymbolAtLocation(node);
      if (symbol && symbol.flags & ts.SymbolFlags.Alias) symbol = checker.getAliasedSymbol(symbol);
      if (symbol && exported.has(symbol)) used.add(symbol.name);
    }
    ts.forEachChild(node, visit);
  };
  for (const file of pageFiles()) if (file.fileName !== clientPath) visit(file);
  return used;
}

describe("the page's command client", () => {
  it("is what the page is built with", () => {
    const client = program.getSourceFile(clientPath);
    expect(client, "the build writes it").toBeDefined();
    expect(pageFiles().map((file) => file.fileName)).toContain(clientPath);
  });

  it("is all the page calls: the page type-checks against it", () => {
    const problems = ts
      .getPreEmitDiagnostics(program)
      .map(
        (diagnostic) =>
          `${relative(root, diagnostic.file?.fileName ?? "")}: ` +
          ts.flattenDiagnosticMessageText(diagnostic.messageText, "\n"),
      );
    expect(problems).toEqual([]);
  }, 120_000);

  it("holds no command that the page does not call", () => {
    const checker = program.getTypeChecker();
    const module = checker.getSymbolAtLocation(program.getSourceFile(clientPath)!)!;
    const commands = new Set(
      checker.getExportsOfModule(module).filter((symbol) => symbol.name !== "commandNames"),
    );
    expect(commands.size).toBeGreaterThan(0);
    const used = usedExports(commands);
    const unused = [...commands].map((symbol) => symbol.name).filter((name) => !used.has(name));
    expect(unused).toEqual([]);
  });
});
