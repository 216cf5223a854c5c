// The command list the stand-in offers, shaped like the agent's own.
export const slashCommands = [
  { name: "review", description: "review the changes on this branch", argumentHint: "[pr number]" },
  {
    name: "compact",
    description: "clear the history but keep a summary in context",
    argumentHint: "[instructions]",
  },
  { name: "init", description: "write a CLAUDE.md with notes about this codebase" },
  { name: "cost", description: "show the cost and duration of this session" },
  {
    name: "pr-comments",
    description: "fetch the comments of a github pull request",
    argumentHint: "<pr number>",
  },
];
