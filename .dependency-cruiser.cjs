// The interface's layers, lowest first: lib/, then components/ and host/ (the way to the host,
// with the port types it serves), then the features, then model/, then screens/, then the
// entry (app.ts, the composition root; main.ts, which starts and draws it; firstScreen.ts, the
// start's waits). Imports run only downward. Among the features the order is fixed: threads/,
// then agent/ (which reads stored threads), then input-bar/ (which shows the agent's state);
// account/ and markdown/ stand alone.
const features = "^interface/(agent|threads|account|input-bar|markdown)/";

const layer = (name, from, allowed) => ({
  name,
  severity: "error",
  from: { path: from },
  to: { path: "^interface/", pathNot: allowed },
});

const featureOrder = (feature, higher) => ({
  name: `feature-order-${feature}`,
  severity: "error",
  comment: "Features import only those before them: threads, agent, input-bar.",
  from: { path: `^interface/${feature}/` },
  to: { path: `^interface/(${higher})/` },
});

module.exports = {
  forbidden: [
    layer("lib-imports-only-lib", "^interface/lib/", "^interface/lib/"),
    layer("components-import-lib", "^interface/components/", "^interface/(lib|components)/"),
    layer("host-imports-lib", "^interface/host/", "^interface/(lib|host)/"),
    layer("features-import-below", features, ["^interface/(lib|components|host)/", features]),
    featureOrder("threads", "agent|account|input-bar|markdown"),
    featureOrder("agent", "account|input-bar|markdown"),
    featureOrder("input-bar", "account|markdown"),
    featureOrder("account", "agent|threads|input-bar|markdown"),
    featureOrder("markdown", "agent|threads|account|input-bar"),
    layer("model-imports-below", "^interface/model/", [
      "^interface/(lib|components|host|model)/",
      features,
    ]),
    layer("screens-import-below", "^interface/screens/", [
      "^interface/(lib|components|host|model|screens)/",
      features,
    ]),
    {
      name: "app-wired-by-main-only",
      severity: "error",
      comment: "app.ts alone composes the parts; only the page's entry starts it.",
      from: { path: "^interface/", pathNot: "^interface/main\\.ts$" },
      to: { path: "^interface/app\\.ts$" },
    },
    {
      name: "no-circular",
      severity: "error",
      from: {},
      to: { circular: true },
    },
    {
      name: "no-orphans",
      severity: "error",
      comment: "A module nothing imports is dead, unless a bundle starts from it.",
      from: {
        orphan: true,
        path: "^interface/",
        pathNot: [
          "^interface/main\\.ts$",
          "^interface/markdown/markdownWorker\\.ts$",
          "\\.d\\.ts$",
        ],
      },
      to: {},
    },
    {
      name: "not-to-unresolvable",
      severity: "error",
      from: {},
      to: { couldNotResolve: true },
    },
  ],
  options: {
    doNotFollow: { path: "node_modules" },
    // Type-only imports tie modules together as much as the others.
    tsPreCompilationDeps: true,
    tsConfig: { fileName: "tsconfig.json" },
    enhancedResolveOptions: {
      exportsFields: ["exports"],
      conditionNames: ["import", "require", "node", "default", "types"],
    },
  },
};
